// SPDX-License-Identifier: Apache-2.0
#include "run/run_reporter.h"

#include <gtest/gtest.h>

#include "base/test_env.h"

namespace vexorec {
namespace {

class RunReporterTest : public ::testing::Test {
 protected:
  std::string Read(const std::string& name) {
    std::string content;
    env.ReadFile(name, &content);
    return content;
  }

  TempDir dir;
  TestEnv env;
};

// A result or error line that cannot be written is told in a box (once per
// file, in every mode) and marks the run's outcome as not recorded; a
// missing result line is told in the error file when that can be written.
TEST_F(RunReporterTest, AnOutcomeLineThatCannotBeWrittenIsTold) {
  struct Case {
    bool error_file_full;
    std::vector<std::string> boxes;
    const char* errors;
  } cases[] = {
      {false,
       {"ERROR   19 ATTEMPT TO WRITE ON WRITE-PROTECTED MEDIA\r\nAL ESCRIBIR ARCHIVO vexocae.csv"},
       "ERROR   19 ATTEMPT TO WRITE ON WRITE-PROTECTED MEDIA AL ESCRIBIR vexocae.csv\r\n"},
      {true,
       {"ERROR   19 ATTEMPT TO WRITE ON WRITE-PROTECTED MEDIA\r\nAL ESCRIBIR ARCHIVO vexocae.csv",
        "ERROR   19 ATTEMPT TO WRITE ON WRITE-PROTECTED MEDIA\r\nAL ESCRIBIR ARCHIVO vexoerro.txt"},
       ""},
  };
  for (const Case& c : cases) {
    ReportedRun run(&env);
    run.s.files.result = "vexocae.csv";
    run.s.files.error = "vexoerro.txt";
    run.s.params.silent = true;
    env.DeleteFile("vexoerro.txt");
    env.boxes.clear();
    env.unappendable = {{"vexocae.csv", 19}};
    if (c.error_file_full) env.unappendable["vexoerro.txt"] = 19;
    EXPECT_FALSE(run.report.ResultLine("1,A"));
    EXPECT_FALSE(run.report.ResultLine("2,A"));
    EXPECT_EQ(env.BoxTexts(), c.boxes);
    EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
    EXPECT_EQ(Read("vexoerro.txt"), c.error_file_full ? "" : std::string(c.errors) + c.errors);
    EXPECT_FALSE(env.FileExists("vexocae.csv"));
    EXPECT_TRUE(run.report.Unrecorded());
  }
}

// A run that has not named its files yet keeps no lines and reports
// nothing; once named, the lines go to them.
TEST_F(RunReporterTest, LinesGoToTheFilesTheRunNames) {
  ReportedRun run(&env);
  EXPECT_FALSE(run.report.ResultLine("1,A"));
  run.report.ErrorLine("x");
  EXPECT_TRUE(env.boxes.empty());
  EXPECT_FALSE(run.report.Unrecorded());
  run.s.files.result = "vexocae.csv";
  run.s.files.error = "vexoerro.txt";
  EXPECT_TRUE(run.report.ResultLine("1,A"));
  EXPECT_TRUE(run.report.ResultLines("2,B\r\n3,C\r\n"));
  run.report.ErrorLine("170 - Descripci\xA2n\r\n1,A");
  EXPECT_EQ(Read("vexocae.csv"), "1,A\r\n2,B\r\n3,C\r\n");
  EXPECT_EQ(Read("vexoerro.txt"), "170 - Descripci\xA2n  1,A\r\n");
  EXPECT_FALSE(run.report.Unrecorded());
}

}  // namespace
}  // namespace vexorec
