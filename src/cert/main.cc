// SPDX-License-Identifier: Apache-2.0
// vexorec-cert: prepares and checks the AFIP certificate vexorec uses.
#include <iostream>
#include <string>
#include <vector>

#include "base/console_text.h"
#include "base/core_dumps.h"
#include "base/env.h"
#include "base/load_restrictions.h"
#include "base/terminal.h"
#include "cert/cert_tool.h"

int main(int argc, char** argv) {
  if (!vexorec::RestrictLoading()) return 1;
  // The tool holds passwords and private keys: no dump of its memory.
  vexorec::DisableCrashDumps();
  vexorec::ShowUtf8OnConsole();
  std::vector<std::string> args(argv + 1, argv + argc);
  return vexorec::RunCertTool(vexorec::DefaultEnv(), args, std::cout, std::cerr,
                              vexorec::TerminalPrompt());
}
