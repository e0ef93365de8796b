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

// Once the run claims its line files, a file it did not make at a name is
// never written into: the box says whose it is not, the error file tells
// why the result line is missing, and the outcome counts as not recorded.
// Lines are durable only once a call that changes a waybill is on its way.
TEST_F(RunReporterTest, ClaimedFilesTakeOnlyTheRunsOwnLines) {
  ReportedRun run(&env);
  run.s.files.result = "vexocae.csv";
  run.s.files.error = "vexoerro.txt";
  run.report.ClaimLineFiles();
  EXPECT_EQ(run.report.PlantedLineFile(), "");
  ASSERT_TRUE(env.WriteFile("vexocae.csv", "1,A,FALSO\r\n", 0600));
  EXPECT_EQ(run.report.PlantedLineFile(), "vexocae.csv");
  EXPECT_FALSE(run.report.ResultLine("1,A"));
  EXPECT_EQ(Read("vexocae.csv"), "1,A,FALSO\r\n");
  EXPECT_EQ(Read("vexoerro.txt"), "ARCHIVO NO CONFIABLE: vexocae.csv\r\n");
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"ARCHIVO NO CONFIABLE: vexocae.csv\r\nNO "
                                                     "PERTENECE A ESTA EJECUCION: OTRO USUARIO LO "
                                                     "CREO O REEMPLAZO\r\nNO SE ESCRIBE EN EL"});
  EXPECT_TRUE(run.report.Unrecorded());
  EXPECT_TRUE(env.durable_writes.empty());
  run.report.MakeLinesDurable();
  run.report.ErrorLine("x");
  EXPECT_EQ(env.durable_writes, std::vector<std::string>{"vexoerro.txt"});
  EXPECT_EQ(run.report.PlantedLineFile(), "vexocae.csv");
}

}  // namespace
}  // namespace vexorec
