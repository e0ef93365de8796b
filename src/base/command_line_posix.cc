// SPDX-License-Identifier: Apache-2.0
#include "base/command_line.h"

namespace vexorec {

// argv is the command line /proc/PID/cmdline shows; there is no other copy.
void MaskSystemCommandLine(CommandLineSpan) {}

}  // namespace vexorec
