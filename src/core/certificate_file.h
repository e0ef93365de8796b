// SPDX-License-Identifier: Apache-2.0
// The user's certificate file (the PKCS#12 file of position 3) as the run
// read it. Every part of a run that needs its bytes (the digest that names
// what the private folder keeps for the certificate, the TLS sessions'
// binding, the opening of the file to sign) takes them from here, so that
// the file is read once and every part sees the same bytes.
#ifndef VEXOREC_CORE_CERTIFICATE_FILE_H_
#define VEXOREC_CORE_CERTIFICATE_FILE_H_

#include <string>

#include "core/settings.h"

namespace vexorec {

// The bytes of run.s.params.certificate, read with Env::ReadFile (at most
// kCertificateFileLimit, base/read_limits.h) at the first call and kept in the run for the later
// ones; nullptr when the file could not be read (not tried again in the same run).
const std::string* CertificateBytes(RunContext& run);

}  // namespace vexorec

#endif  // VEXOREC_CORE_CERTIFICATE_FILE_H_
