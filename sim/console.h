// SPDX-License-Identifier: Apache-2.0
// afip-sim's console text is UTF-8. A Windows console shows the bytes a
// program writes in its own code page (850 on Spanish-language Windows),
// so there the text goes as UTF-16 through the console's own API; output
// redirected to a file or a pipe stays UTF-8 bytes, and POSIX terminals
// take UTF-8 as it is. The operating system's side lives in
// console_posix.cc and console_win.cc.
#ifndef AFIPSIM_CONSOLE_H_
#define AFIPSIM_CONSOLE_H_

namespace afipsim {

// Makes std::cout and std::cerr show their UTF-8 text right when they are
// a Windows console, until the process ends; nothing otherwise. Call it
// before anything is written.
void ShowUtf8OnConsole();

}  // namespace afipsim

#endif  // AFIPSIM_CONSOLE_H_
