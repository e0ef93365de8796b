// SPDX-License-Identifier: Apache-2.0
// The run's message boxes. Every box goes to the Env's box backend and, when
// VEXOREC_BOXES names a file, is appended to that file as one JSON line
// (UTF-8): {"kind":"MSGEXCLAMATION","caption":"...","text":"...","answer":"ok"}.
// Texts and captions are Windows-1252 bytes. Whether a box is left out in
// silent mode is decided by the caller, never here.
#ifndef VEXOREC_CORE_MESSAGES_H_
#define VEXOREC_CORE_MESSAGES_H_

#include <string>

#include "base/env.h"

namespace vexorec {

class Messages {
 public:
  explicit Messages(Env* env);

  // OK box without icon.
  void Inform(const std::string& text, const std::string& caption = "");
  // OK box with the warning icon.
  void Warn(const std::string& text, const std::string& caption = "");
  // Yes/No question; true when Yes was chosen.
  bool Ask(const std::string& text, const std::string& caption = "");
  // OK box with the stop icon.
  void Stop(const std::string& text, const std::string& caption = "");
  // The system's default beep; shows nothing.
  void Beep();

 private:
  bool Show(BoxKind kind, const std::string& caption, const std::string& text);
  void Log(const char* kind, const std::string& caption, const std::string& text,
           const char* answer);

  Env* env_;
  std::string log_path_;
};

// Escapes a UTF-8 text as the body of a JSON string.
std::string JsonEscape(const std::string& utf8);

}  // namespace vexorec

#endif  // VEXOREC_CORE_MESSAGES_H_
