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
#include <string_view>
#include <utility>

namespace vexorec {

// Picks the code units [first, second) of a command line to hide.
using CommandLineSpan = std::pair<size_t, size_t> (*)(std::u16string_view line);

// Overwrites with '*', in place, the units `span` picks out of each copy of
// the command line that Windows keeps beside argv; the lengths stay. Does
// nothing on Linux, where overwriting argv is enough.
void MaskSystemCommandLine(CommandLineSpan span);

}  // namespace vexorec

#endif  // VEXOREC_BASE_COMMAND_LINE_H_
