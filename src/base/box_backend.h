// SPDX-License-Identifier: Apache-2.0
// How a message box reaches the operator on Linux. Two backends:
//  - tty: drawn on the controlling terminal (/dev/tty); the run waits for
//    Enter, or for y/n on a question.
//  - headless: written to standard error; the run never waits. A question
//    takes the next letter of VEXOREC_ANSWERS (Y or N) and No once the
//    letters run out.
// VEXOREC_UI chooses ("tty" or "headless"); by default tty when /dev/tty
// opens, else headless.
#ifndef VEXOREC_BASE_BOX_BACKEND_H_
#define VEXOREC_BASE_BOX_BACKEND_H_

#include <cstdio>
#include <memory>
#include <string>

#include "base/env.h"

namespace vexorec {

class BoxBackend {
 public:
  virtual ~BoxBackend() = default;
  // Shows the box (Windows-1252 texts); true for Yes or OK, false for No.
  virtual bool Show(BoxKind kind, const std::string& caption, const std::string& text) = 0;
  virtual void Beep() = 0;
  // True when a question shown now would be answered by someone: the
  // terminal or the desktop, or a headless answer letter still to take.
  virtual bool CanAnswer() { return true; }
};

std::unique_ptr<BoxBackend> MakeBoxBackend(Env* env);

// The box as lines of UTF-8 text, framed, as both backends print it. Lines
// break at CR LF and LF; any other control character (ESC, BEL, a lone CR,
// TAB, DEL, C1) is shown as '?'.
std::string RenderBox(BoxKind kind, const std::string& caption, const std::string& text);

// The headless backend writing to `out`, answering questions from `answers`.
std::unique_ptr<BoxBackend> MakeHeadlessBackend(std::FILE* out, std::string answers);

}  // namespace vexorec

#endif  // VEXOREC_BASE_BOX_BACKEND_H_
