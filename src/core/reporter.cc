// SPDX-License-Identifier: Apache-2.0
#include "core/reporter.h"

namespace vexorec {

// Hands boxes, questions and the beep to Messages, and gives the line routines answers that fit a
// run without files.
Reporter::Reporter(Env* env) : messages_(env) {}

void Reporter::Inform(const std::string& text, const std::string& caption) {
  messages_.Inform(text, caption);
}

void Reporter::Warn(const std::string& text, const std::string& caption) {
  messages_.Warn(text, caption);
}

bool Reporter::Ask(const std::string& text, const std::string& caption) {
  return messages_.Ask(text, caption);
}

void Reporter::Stop(const std::string& text, const std::string& caption) {
  messages_.Stop(text, caption);
}

void Reporter::Beep() { messages_.Beep(); }

// ResultLine goes through here as well, so it also answers false.
bool Reporter::ResultLines(const std::string&) { return false; }

void Reporter::ErrorLine(const std::string&) {}

// Lines dropped above do not count as failures to record.
bool Reporter::Unrecorded() const { return false; }

}  // namespace vexorec
