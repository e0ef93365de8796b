// SPDX-License-Identifier: Apache-2.0
// Windows' generator through RtlGenRandom (advapi32's SystemFunction036,
// a KnownDLL, so nothing is loaded from the program's folder).
#include <windows.h>
// ntsecapi.h declares RtlGenRandom as the export it really is.
#include <ntsecapi.h>

#include "base/system_random.h"

namespace vexorec {

bool SystemRandomBytes(size_t size, std::string* out) {
  out->assign(size, '\0');
  size_t got = 0;
  while (got < size) {
    const ULONG chunk = static_cast<ULONG>(size - got > 65536 ? 65536 : size - got);
    if (!RtlGenRandom(out->data() + got, chunk)) {
      out->clear();
      return false;
    }
    got += chunk;
  }
  return true;
}

}  // namespace vexorec
