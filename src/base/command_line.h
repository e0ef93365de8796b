// SPDX-License-Identifier: Apache-2.0
// The command line the operating system keeps for the running process, as
// other processes read it. On Linux that is argv's own memory
// (/proc/PID/cmdline). Windows keeps it apart from the C runtime's argv:
// the process parameters' CommandLine in the process environment block
// (what Task Manager and WMI read, and GetCommandLineW returns) and the
// ANSI copy GetCommandLineA returns.
#ifndef VEXOREC_BASE_COMMAND_LINE_H_
#define VEXOREC_BASE_COMMAND_LINE_H_

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

namespace vexorec {

// Picks the code units [first, second) of a command line to hide.
using CommandLineSpan = std::pair<size_t, size_t> (*)(std::u16string_view line);

// Overwrites with '*', in place, the units `span` picks out of each copy of
// the command line that Windows keeps beside argv; the lengths stay. Does
// nothing on Linux, where overwriting argv is enough.
void MaskSystemCommandLine(CommandLineSpan span);

// Called for every character an argument receives, with the code units
// [first, end) of the line it came from.
using WindowsArgumentChar = std::function<void(char16_t c, size_t first, size_t end)>;

// Walks the arguments of a Windows command line after the program's name
// as the C runtime splits them (blanks between arguments, quotes,
// backslashes before a quote, "" inside quotes; the program's name ends at
// its first blank outside quotes), calling on_char for every character the
// arguments receive and on_end after each argument.
void WalkWindowsArguments(std::u16string_view line, const WindowsArgumentChar& on_char,
                          const std::function<void()>& on_end);

}  // namespace vexorec

#endif  // VEXOREC_BASE_COMMAND_LINE_H_
