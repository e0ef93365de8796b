// SPDX-License-Identifier: Apache-2.0
// The errno-to-DOS mapping of env.h, shared by both platforms: the C
// runtime's errno also reaches the run outside Env (the SQL reader).
#include <cerrno>

#include "base/env.h"

namespace vexorec {

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case EACCES:
    case EPERM:
      return 5;
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
      return 4;
    case ENOMEM:
      return 8;
    case EROFS:
      return 19;
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
      return 32;
    case EEXIST:
      return 80;
    case EINVAL:
      return 87;
    default:
      return -1;
  }
}

}  // namespace vexorec
