// SPDX-License-Identifier: Apache-2.0
#include "core/certificate_file.h"

#include "base/read_limits.h"

namespace vexorec {

// Fills run.certificate_file on the first call and answers later ones from its flags; the returned
// pointer aims into the run and lives no longer than it.
const std::string* CertificateBytes(RunContext& run) {
  RunContext::CertificateFile& file = run.certificate_file;
  if (!file.read) {
    file.read = true;
    file.readable = run.env->ReadFile(run.s.params.certificate, &file.bytes, kCertificateFileLimit);
    if (!file.readable) file.bytes.clear();
  }
  return file.readable ? &file.bytes : nullptr;
}

}  // namespace vexorec
