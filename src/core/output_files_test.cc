// SPDX-License-Identifier: Apache-2.0
#include "core/output_files.h"

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "run/run_reporter.h"

namespace vexorec {
namespace {

// Exercises the line, deletion and whole-file routines through a TestEnv. Each test gets a new
// fixture; boxes are read back from env.boxes and error lines from vexoerro.txt, the name set in
// the constructor. The undeletable and sticky entries of TestEnv bring about the two ways in which
// DeleteOrReport can fail.
class OutputFilesTest : public ::testing::Test {
 protected:
  OutputFilesTest() : run(&env) { run.s.files.error = "vexoerro.txt"; }

  // Gives the raw bytes, with CR LF and 0x1A still in them, which ReadWhole would partly hide.
  std::string Read(const std::string& name) {
    std::string content;
    env.ReadFile(name, &content);
    return content;
  }

  // Members are built in this order and destroyed in reverse: env must come before run, which
  // takes its address, and dir outlasts both.
  TempDir dir;
  TestEnv env;
  ReportedRun run;
};

TEST_F(OutputFilesTest, AppendLineAppendsLinesEndedByCrLf) {
  AppendLine(&env, "out.txt", "A");
  AppendLine(&env, "out.txt", "B");
  AppendLine(&env, "out.txt", "");
  EXPECT_EQ(Read("out.txt"), "A\r\nB\r\n\r\n");
}

// A value with line breaks or commas cannot add lines to any output file
// nor fields to a result line; the commas between fields stay.
TEST_F(OutputFilesTest, ValuesCannotAddLinesOrFields) {
  // Replacement is one for one: CR LF leaves two blanks, a lone LF or CR leaves one.
  EXPECT_EQ(LineValue("AB 123,CD\r\nX,R\nY\rZ"), "AB 123,CD  X,R Y Z");
  EXPECT_EQ(FieldValue("AB 123,CD\r\nX,R"), "AB 123;CD  X;R");
  EXPECT_EQ(ResultLine({"123", "", "AA,1\r\n5,R", "A"}), "123,,AA;1  5;R,A");
  EXPECT_EQ(ResultLine({}), "");
  // Commas survive here, since an error line follows LineValue's rule and not FieldValue's.
  run.report.ErrorLine("170 - Descripci\xA2n\r\n1,A,ROTA");
  run.report.ErrorLine("otra");
  EXPECT_EQ(Read("vexoerro.txt"), "170 - Descripci\xA2n  1,A,ROTA\r\notra\r\n");
}

TEST_F(OutputFilesTest, AppendLineIntoMissingFolderFails) {
  EXPECT_FALSE(AppendLine(&env, "nofolder/out.txt", "A"));
  EXPECT_FALSE(env.FileExists("nofolder/out.txt"));
  EXPECT_TRUE(env.boxes.empty());
}

TEST_F(OutputFilesTest, DeleteOrReportOfMissingFileReportsNothing) {
  EXPECT_TRUE(DeleteOrReport(run, "missing.csv"));
  EXPECT_TRUE(env.boxes.empty());
  EXPECT_FALSE(env.FileExists("vexoerro.txt"));
}

TEST_F(OutputFilesTest, DeleteOrReportReportsTheOperatingSystemError) {
  env.WriteFile("locked.csv", "x", 0644);
  // The number DeleteFile is to return for this name; it shows up in both the box and the error
  // line.
  env.undeletable["locked.csv"] = 5;
  // Silent mode is set to show that the box appears all the same.
  run.s.params.silent = true;
  EXPECT_FALSE(DeleteOrReport(run, "locked.csv"));
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
  EXPECT_EQ(env.boxes[0].caption, "");
  EXPECT_EQ(env.boxes[0].text, "ERROR    5 ACCESS DENIED\r\nAL BORRAR ARCHIVO locked.csv");
  EXPECT_EQ(Read("vexoerro.txt"), "ERROR    5 ACCESS DENIED AL BORRAR locked.csv\r\n");
}

TEST_F(OutputFilesTest, DeleteOrReportReportsAFileThatStaysInPlace) {
  env.WriteFile("sticky.csv", "x", 0644);
  // The file outlives a deletion that reports no error, which leads to the second existence check;
  // the texts then carry no error number.
  env.sticky.insert("sticky.csv");
  EXPECT_FALSE(DeleteOrReport(run, "sticky.csv"));
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"ERROR AL BORRAR ARCHIVO\r\nsticky.csv"});
  EXPECT_EQ(Read("vexoerro.txt"), "ERROR AL BORRAR sticky.csv\r\n");
}

TEST_F(OutputFilesTest, DeleteOrReportOfARealFolderNameUsesTheErrnoMapping) {
  env.MakeDirs("afolder/inner");
  // A folder is not a file: DeleteOrReport sees nothing to delete.
  EXPECT_TRUE(DeleteOrReport(run, "afolder"));
  EXPECT_EQ(DosErrorFromErrno(EACCES), 5);
  EXPECT_EQ(DosErrorFromErrno(ENOENT), 2);
  EXPECT_EQ(DosErrorFromErrno(EBUSY), 32);
  EXPECT_EQ(DosErrorFromErrno(ENOSPC), -1);
}

TEST(TextHelpersTest, IsoDate) {
  EXPECT_EQ(IsoDate("20220511"), "2022-05-11");
  // A piece past the end is empty, but both hyphens are still written.
  EXPECT_EQ(IsoDate("202205"), "2022-05-");
  EXPECT_EQ(IsoDate(""), "--");
  EXPECT_EQ(IsoDate("2022051199"), "2022-05-11");
}

TEST_F(OutputFilesTest, WholeFilesCarryOneEndOfFileByte) {
  WriteWhole(&env, "empty.txt", "");
  EXPECT_EQ(Read("empty.txt"), std::string("\x1a"));
  WriteWhole(&env, "t.txt", "abc");
  std::string content;
  EXPECT_TRUE(ReadWhole(&env, "t.txt", &content));
  EXPECT_EQ(content, "abc");
  // Written directly with two marks: only one is taken off, so content that itself ends in 0x1A
  // keeps it.
  env.WriteFile("two.txt", "x\x1a\x1a", 0644);
  ReadWhole(&env, "two.txt", &content);
  EXPECT_EQ(content, "x\x1a");
  // content still holds the previous file's text, so the empty string below shows that a failed
  // read clears it.
  EXPECT_FALSE(ReadWhole(&env, "none.txt", &content));
  EXPECT_EQ(content, "");
}

}  // namespace
}  // namespace vexorec
