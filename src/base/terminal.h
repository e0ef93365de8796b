// SPDX-License-Identifier: Apache-2.0
// Reading a secret from the user's terminal without echo: the one place
// the certificate tool asks a person for a password.
#ifndef VEXOREC_BASE_TERMINAL_H_
#define VEXOREC_BASE_TERMINAL_H_

#include <string>

namespace vexorec {

class SecretPrompt {
 public:
  virtual ~SecretPrompt() = default;
  // Shows `prompt` (UTF-8) on the terminal, reads one line without echoing
  // it and puts it in *out without its line end. False when there is no
  // terminal to ask (the caller then needs another source) or reading fails.
  virtual bool Read(const std::string& prompt, std::string* out) = 0;
};

// The controlling terminal of this process (/dev/tty on POSIX systems).
SecretPrompt* TerminalPrompt();

}  // namespace vexorec

#endif  // VEXOREC_BASE_TERMINAL_H_
