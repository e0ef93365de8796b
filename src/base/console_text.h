// SPDX-License-Identifier: Apache-2.0
// Text for a person at a console. The programs' console text is UTF-8; a
// Windows console shows the bytes a program writes in its own code page
// (850 on Spanish-language Windows), where the two bytes of an n with
// tilde would show as two other characters. There the text goes to the
// console as UTF-16, through the console's own API; text redirected to a
// file or a pipe stays UTF-8 bytes. POSIX terminals take UTF-8 as it is.
#ifndef VEXOREC_BASE_CONSOLE_TEXT_H_
#define VEXOREC_BASE_CONSOLE_TEXT_H_

#include <cstdio>
#include <string>

namespace vexorec {

// Makes std::cout and std::cerr, which carry UTF-8 text, show it right
// when they are a Windows console, until the process ends. Streams
// redirected elsewhere, and every stream on POSIX systems, are left as
// they are. Call it first thing in main, before anything is written.
void ShowUtf8OnConsole();

// Writes UTF-8 `text` to `out` as ShowUtf8OnConsole makes std::cout do:
// UTF-16 when `out` is a Windows console, else the bytes as they are.
void WriteUtf8(std::FILE* out, const std::string& text);

}  // namespace vexorec

#endif  // VEXOREC_BASE_CONSOLE_TEXT_H_
