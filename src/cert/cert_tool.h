// SPDX-License-Identifier: Apache-2.0
// vexorec-cert: the AFIP certificate from zero to a working PKCS#12 file.
// Subcommands request, pfx, show and check; Spanish output, English with
// --lang en. Passwords come from --password-file or the terminal, never
// from the command line.
#ifndef VEXOREC_CERT_CERT_TOOL_H_
#define VEXOREC_CERT_CERT_TOOL_H_

#include <ostream>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/terminal.h"

namespace vexorec {

// Exit codes of vexorec-cert.
inline constexpr int kCertExitOk = 0;        // done; the file is usable
inline constexpr int kCertExitProblem = 1;   // the certificate has a problem (diagnosis printed)
inline constexpr int kCertExitUsage = 2;     // wrong arguments, invalid CUIT, no password source
inline constexpr int kCertExitFile = 3;      // a file cannot be read, opened or written
inline constexpr int kCertExitNoAnswer = 4;  // WSAA could not be reached or its answer read

// Runs one subcommand. `args` are the command-line arguments after the
// program name; results go to `out`, usage errors to `err` (UTF-8). Files
// are read and written through `env`; passwords not given in a file are
// asked through `prompt`. Returns one of the exit codes above.
int RunCertTool(Env* env, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err, SecretPrompt* prompt);

}  // namespace vexorec

#endif  // VEXOREC_CERT_CERT_TOOL_H_
