// SPDX-License-Identifier: Apache-2.0
#include "core/own_files.h"

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "run/run_reporter.h"

namespace vexorec {
namespace {

// An Env in which the file "planted.tkt" exists but is not the user's own.
class PlantingEnv : public TestEnv {
 public:
  // Only the one name is intercepted, so own and missing files still take TestEnv's path.
  bool ReadOwnFileBounded(const std::string& path, std::string* out, size_t max_bytes,
                          bool* planted) override {
    if (path != "planted.tkt") return TestEnv::ReadOwnFileBounded(path, out, max_bytes, planted);
    // Emptied on refusal too: a caller reusing its string must not keep an earlier file's text.
    out->clear();
    // The flag is optional, so a null pointer is skipped.
    if (planted) *planted = true;
    return false;
  }
};

class OwnFilesTest : public ::testing::Test {
 protected:
  OwnFilesTest() : run(&env) { run.s.version = "vexorec 1.0"; }

  TempDir dir;
  // Declared before run, which is built with its address; members are destroyed in reverse order,
  // so env outlives run.
  PlantingEnv env;
  ReportedRun run;
};

TEST_F(OwnFilesTest, OnlyAFileThatIsNotTheUsersIsReported) {
  ASSERT_TRUE(env.WriteFile("own.tkt", "ticket\x1a", 0600));
  EXPECT_FALSE(ReportForeignFile(run, "own.tkt"));
  EXPECT_FALSE(ReportForeignFile(run, "missing.tkt"));
  // Neither the user's own file nor a missing one may raise a box.
  EXPECT_TRUE(env.boxes.empty());

  EXPECT_TRUE(ReportForeignFile(run, "planted.tkt"));
  // ASSERT, because the lines below index boxes[0].
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
  EXPECT_EQ(env.boxes[0].caption, "vexorec 1.0");
  EXPECT_EQ(env.boxes[0].text,
            "ARCHIVO NO CONFIABLE: planted.tkt\r\n"
            "NO PERTENECE A ESTE USUARIO O OTROS USUARIOS PUEDEN MODIFICARLO\r\n"
            "NO SE USA: SE REEMPLAZA POR UNO NUEVO");
}

TEST_F(OwnFilesTest, ReadOwnWholeDropsTheEndMarkAndRefusesOthers) {
  ASSERT_TRUE(env.WriteFile("own.tkt", "ticket\x1a", 0600));
  // A non-empty start shows that the read replaces the string instead of appending to it.
  std::string content = "left";
  EXPECT_TRUE(ReadOwnWhole(&env, "own.tkt", &content));
  EXPECT_EQ(content, "ticket");
  EXPECT_FALSE(ReadOwnWhole(&env, "planted.tkt", &content));
  // The "ticket" of the read before must be gone after the refusal.
  EXPECT_EQ(content, "");
  EXPECT_FALSE(ReadOwnWhole(&env, "missing.tkt", &content));
}

}  // namespace
}  // namespace vexorec
