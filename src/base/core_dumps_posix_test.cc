// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/core_dumps.h"

namespace vexorec {
namespace {

// In a child process of its own, as the marks stay for the process: after
// the call it is not dumpable and may write no core file, and a program it
// starts inherits the core limit.
TEST(CoreDumpsTest, TheProcessLeavesNoCoreFile) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit some{1 << 20, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &some);
    if (!DisableCrashDumps()) _exit(1);
    if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) _exit(2);
    rlimit now{};
    if (getrlimit(RLIMIT_CORE, &now) != 0 || now.rlim_cur != 0 || now.rlim_max != 0) _exit(3);
    execl("/bin/sh", "sh", "-c", "test \"$(ulimit -c)\" = 0", static_cast<char*>(nullptr));
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vexorec
