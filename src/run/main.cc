// SPDX-License-Identifier: Apache-2.0
// vexorec: one REC transaction per run.
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/core_dumps.h"
#include "base/load_restrictions.h"
#include "core/params.h"
#include "run/error_log.h"
#include "run/vexorec.h"

int main(int argc, char** argv) {
  if (!vexorec::RestrictLoading()) return 1;
  // The command line may hold the password: no dump of the process's
  // memory from here on.
  vexorec::DisableCrashDumps();
  // The run works on a copy; the password leaves the visible command line
  // at once: argv, and the copies Windows keeps for other processes.
  std::vector<std::string> args(argv + 1, argv + argc);
  vexorec::MaskPasswordArgument(argc - 1, argv + 1);
  vexorec::MaskSystemCommandLine(vexorec::PasswordSpanInCommandLine);
  vexorec::InstallErrorHandler();
  return vexorec::RunVexorec(vexorec::DefaultEnv(), args);
}
