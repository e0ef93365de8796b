// SPDX-License-Identifier: Apache-2.0
// The Windows command-line splitting, shared by both platforms: it is pure
// text, and the Linux build's tests check it too.
#include "base/command_line.h"

namespace vexorec {

namespace {

// The C runtime separates arguments by spaces and tabs.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Where the program's name ends: at the first blank outside quotes; its
// quotes only group, and a backslash is an ordinary character there.
size_t SkipProgramName(std::u16string_view line) {
  bool quoted = false;
  size_t i = 0;
  for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
    if (line[i] == u'"') quoted = !quoted;
  }
  return i;
}

}  // namespace

void WalkWindowsArguments(std::u16string_view line, const WindowsArgumentChar& on_char,
                          const std::function<void()>& on_end) {
  size_t i = SkipProgramName(line);
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return;
    bool quoted = false;
    for (;;) {
      const size_t run_start = i;
      size_t backslashes = 0;
      while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
      bool emit = true;
      if (i < line.size() && line[i] == u'"') {
        if (backslashes % 2 == 0) {
          if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
            ++i;  // "" inside quotes: one literal quote, still quoted
          } else {
            emit = false;
            quoted = !quoted;
          }
        }
        backslashes /= 2;
      }
      for (size_t b = 0; b < backslashes; ++b) on_char(u'\\', run_start, i);
      if (i == line.size() || (!quoted && IsBlank(line[i]))) break;
      if (emit) on_char(line[i], run_start, i + 1);
      ++i;
    }
    on_end();
  }
}

}  // namespace vexorec
