// vexorec: one REC transaction per run.
#include <string>
#include <vector>

#include "run/error_log.h"
#include "run/vexorec.h"

int main(int argc, char** argv) {
  vexorec::InstallErrorHandler();
  std::vector<std::string> args(argv + 1, argv + argc);
  return vexorec::RunVexorec(vexorec::DefaultEnv(), args);
}
