// The real machine on Windows: the system's own error numbers, whole files
// replaced with nothing left beside them, the instance mutex, the host
// version and child processes.
#include <windows.h>
#undef DeleteFile  // Env::DeleteFile, not the Windows macro.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/env.h"
#include "base/test_env.h"

namespace vexorec {
namespace {

TEST(WindowsEnvTest, DeletionGivesTheSystemsErrorNumbers) {
  TempDir dir;
  Env* env = DefaultEnv();
  ASSERT_TRUE(env->WriteFile("open.txt", "x"));
  HANDLE held = CreateFileA("open.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(env->DeleteFile("open.txt"), ERROR_SHARING_VIOLATION);  // 32
  CloseHandle(held);
  EXPECT_EQ(env->DeleteFile("open.txt"), 0);
  EXPECT_EQ(env->DeleteFile("open.txt"), ERROR_FILE_NOT_FOUND);              // 2
  EXPECT_EQ(env->DeleteFile("no-such-folder/x.txt"), ERROR_PATH_NOT_FOUND);  // 3
}

TEST(WindowsEnvTest, WholeFilesAreReplacedAndAppendsGrow) {
  TempDir dir;
  Env* env = DefaultEnv();
  ASSERT_TRUE(env->MakeDirs("a\\b/c"));
  for (const char* content : {"first\r\n", "second, longer\r\n"}) {
    ASSERT_TRUE(env->WriteFile("a/b/c/ticket.xml", content, 0600));
    std::string back;
    ASSERT_TRUE(env->ReadFile("a/b/c/ticket.xml", &back));
    EXPECT_EQ(back, content);
  }
  // Nothing is left beside the file.
  int names = 0;
  for (const auto& e : std::filesystem::directory_iterator("a/b/c")) names += !e.is_directory();
  EXPECT_EQ(names, 1);
  ASSERT_TRUE(env->AppendFile("log.txt", "1"));
  ASSERT_TRUE(env->AppendFile("log.txt", "2"));
  EXPECT_EQ(env->FileSize("log.txt"), 2);
  EXPECT_TRUE(env->FileExists("log.txt"));
  EXPECT_FALSE(env->FileExists("a"));
}

TEST(WindowsEnvTest, TheInstanceMutexIsTakenOnce) {
  const std::string exe = "C:\\vexorec\\test-" + std::to_string(GetCurrentProcessId()) + ".exe";
  Env* env = DefaultEnv();
  EXPECT_TRUE(env->LockInstance(exe));
  EXPECT_FALSE(env->LockInstance(exe));
  // The name: the path with every backslash as an underscore.
  HANDLE same =
      OpenMutexA(SYNCHRONIZE, FALSE,
                 ("C:_vexorec_test-" + std::to_string(GetCurrentProcessId()) + ".exe").c_str());
  EXPECT_NE(same, nullptr);
  if (same) CloseHandle(same);
}

TEST(WindowsEnvTest, HostVersionAndNames) {
  Env* env = DefaultEnv();
  HostVersion v = env->GetHostVersion();
  EXPECT_GE(v.major, 6);
  EXPECT_EQ(v.platform, 2);  // VER_PLATFORM_WIN32_NT
  EXPECT_FALSE(env->HostName().empty());
  EXPECT_FALSE(env->UserName().empty());
  EXPECT_NE(env->ExecutablePath().find("vexorec_tests"), std::string::npos);
}

TEST(WindowsEnvTest, ChildProcessesGiveTheirOutputAndExitCode) {
  Env* env = DefaultEnv();
  ProcessResult r = env->RunProcess({"cmd", "/c", "echo out& echo err 1>&2& exit 3"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.out.find("out"), std::string::npos);
  EXPECT_NE(r.err.find("err"), std::string::npos);
  EXPECT_EQ(env->RunProcess({"no-such-program-vexorec"}).exit_code, -1);
}

}  // namespace
}  // namespace vexorec
