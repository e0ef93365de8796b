// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <gtest/gtest.h>

#include "base/core_dumps.h"

namespace vexorec {
namespace {

// The process shows no fault box and Windows Error Reporting took the
// program's exclusion (DisableCrashDumps says so).
TEST(CoreDumpsTest, TheProgramIsKeptOutOfErrorReports) {
  EXPECT_TRUE(DisableCrashDumps());
  EXPECT_NE(GetErrorMode() & SEM_NOGPFAULTERRORBOX, 0u);
  EXPECT_NE(GetErrorMode() & SEM_FAILCRITICALERRORS, 0u);
}

}  // namespace
}  // namespace vexorec
