// SPDX-License-Identifier: Apache-2.0
// The real machine on Windows: the system's own error numbers, whole files
// replaced with nothing left beside them, secret files for the user only,
// the folder lock, the host version and child processes.
#include <windows.h>
#undef DeleteFile  // Env::DeleteFile, not the Windows macro.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/env.h"
#include "base/test_env.h"

namespace vexorec {
namespace {

// The SID of the user this test runs as, in string form.
std::string UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  char* text = nullptr;
  std::string sid;
  if (GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
    sid = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return sid;
}

// The access list of a security descriptor as SDDL ("" when there is none).
std::string DaclText(PSECURITY_DESCRIPTOR descriptor) {
  char* text = nullptr;
  std::string dacl;
  if (descriptor && ConvertSecurityDescriptorToStringSecurityDescriptorA(
                        descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    dacl = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return dacl;
}

std::string FileDacl(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &descriptor);
  return DaclText(descriptor);
}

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

TEST(WindowsEnvTest, FilesWrittenOwnerOnlyAreTheUsersAndSystemsOnly) {
  TempDir dir;
  Env* env = DefaultEnv();
  const std::string sid = UserSid();
  ASSERT_FALSE(sid.empty());
  // Made and replaced 0600: protected, nothing inherited from the folder.
  // Wine 8 keeps a file's access list as its Unix mode; what it reads back
  // is the list of mode 0600, SYSTEM first and not marked protected.
  const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  const std::string user_only =
      wine ? "D:(A;;FA;;;SY)(A;;FA;;;" + sid + ")" : "D:P(A;;FA;;;" + sid + ")(A;;FA;;;SY)";
  for (const char* content : {"token and sign", "a new ticket"}) {
    ASSERT_TRUE(env->WriteFile("vexorec_20123456786_test.tkt", content, 0600));
    EXPECT_EQ(FileDacl("vexorec_20123456786_test.tkt"), user_only);
  }
  ASSERT_TRUE(env->AppendFile("vexorec_20123456786_test.tkt", "\x1a"));
  EXPECT_EQ(FileDacl("vexorec_20123456786_test.tkt"), user_only);
  // The work-file lock, made 0600 on Linux, too.
  std::unique_ptr<FileLock> lock;
  ASSERT_EQ(env->LockFile("pedido_ticket.lock", 0, &lock), LockState::kTaken);
  EXPECT_EQ(FileDacl("pedido_ticket.lock"), user_only);
  // Any other mode keeps what the folder hands down, also over a secret.
  for (const char* name : {"vexocae.csv", "vexorec_20123456786_test.tkt"}) {
    ASSERT_TRUE(env->WriteFile(name, "x", 0644));
    EXPECT_NE(FileDacl(name), user_only) << name;
  }
}

// Gives the file the access list of an SDDL text.
bool SetDacl(const std::string& path, const std::string& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  bool ok = GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present &&
            SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
  LocalFree(descriptor);
  return ok;
}

// A file read back is read only when nobody but the user (SYSTEM and
// Administrators aside) may write it.
// A file longer than the read's bound is refused without being held, as
// ERROR_FILE_TOO_LARGE; one of exactly the bound is read.
TEST(WindowsEnvTest, AFileLongerThanTheBoundIsRefused) {
  TempDir dir;
  Env* env = DefaultEnv();
  ASSERT_TRUE(env->WriteFile("exact.csv", std::string(100000, 'x'), 0600));
  std::string content;
  EXPECT_TRUE(env->ReadFile("exact.csv", &content, 100000));
  EXPECT_EQ(content.size(), 100000u);
  EXPECT_TRUE(env->ReadOwnFile("exact.csv", &content, nullptr, 100000));
  content = "left";
  EXPECT_FALSE(env->ReadFile("exact.csv", &content, 99999));
  EXPECT_EQ(env->LastFileError(), kDosFileTooLarge);
  EXPECT_EQ(content, "");
  bool planted = true;
  EXPECT_FALSE(env->ReadOwnFile("exact.csv", &content, &planted, 99999));
  EXPECT_EQ(env->LastFileError(), kDosFileTooLarge);
  EXPECT_FALSE(planted);
}

TEST(WindowsEnvTest, ReadsBackOnlyTheUsersOwnFile) {
  TempDir dir;
  Env* env = DefaultEnv();
  const std::string sid = UserSid();
  ASSERT_TRUE(env->WriteFile("mine.tkt", "ticket", 0600));
  std::string content;
  bool planted = true;
  EXPECT_TRUE(env->ReadOwnFile("mine.tkt", &content, &planted));
  EXPECT_EQ(content, "ticket");
  EXPECT_FALSE(planted);
  EXPECT_FALSE(env->ReadOwnFile("missing.tkt", &content, &planted));
  EXPECT_FALSE(planted);
  ASSERT_TRUE(env->WriteFile("shared.tkt", "x", 0600));
  ASSERT_TRUE(SetDacl("shared.tkt", "D:P(A;;FA;;;" + sid + ")(A;;FA;;;SY)(A;;FRFW;;;WD)"));
  EXPECT_FALSE(env->ReadOwnFile("shared.tkt", &content, &planted));
  EXPECT_TRUE(planted);
  EXPECT_EQ(content, "");
}

TEST(WindowsEnvTest, TheFolderLockIsOpenToTheFolderAndHeldOnce) {
  TempDir dir;
  Env* env = DefaultEnv();
  std::unique_ptr<FileLock> first;
  ASSERT_EQ(env->LockShared("vexorec.lock", 0, &first), LockState::kTaken);
  // Not the user's alone: the folder's access list.
  ASSERT_TRUE(env->WriteFile("plain.txt", "x", 0644));
  EXPECT_EQ(FileDacl("vexorec.lock"), FileDacl("plain.txt"));
  // Held: a second taker is refused, in this process too; the holder keeps
  // the file from being removed.
  std::unique_ptr<FileLock> second;
  EXPECT_EQ(env->LockShared("vexorec.lock", 0, &second), LockState::kBusy);
  EXPECT_NE(env->DeleteFile("vexorec.lock"), 0);
  first.reset();
  EXPECT_EQ(env->LockShared("vexorec.lock", 0, &second), LockState::kTaken);
  second.reset();
  std::unique_ptr<FileLock> none;
  EXPECT_EQ(env->LockShared("missing\\vexorec.lock", 0, &none), LockState::kUnavailable);
  EXPECT_EQ(env->LastFileError(), 3);  // path not found
  // A folder at the name is never taken for the lock file.
  ASSERT_TRUE(env->MakeDirs("folder.lock"));
  EXPECT_EQ(env->LockShared("folder.lock", 0, &none), LockState::kForeign);
  EXPECT_EQ(env->LockFile("folder.lock", 0, &none), LockState::kForeign);
  // The user's own lock waits a bounded time for its holder.
  std::unique_ptr<FileLock> own;
  ASSERT_EQ(env->LockFile("own.lock", 0, &own), LockState::kTaken);
  EXPECT_EQ(env->LockFile("own.lock", 1, &none), LockState::kBusy);
}

// LOCALAPPDATA naming a folder whose "vexorec" cannot be the user's
// private folder (here a file is in its place): the folder the user's own
// registry names takes its place.
TEST(WindowsEnvTest, ThePrivateFolderFallsBackToTheUsersOwn) {
  TempDir dir;
  Env* env = DefaultEnv();
  const std::string own = env->PrivateFolder();
  ASSERT_NE(own, "");
  const std::string elsewhere = env->CurrentDir() + "\\elsewhere";
  ASSERT_TRUE(env->MakeDirs(elsewhere));
  ASSERT_TRUE(env->WriteFile(elsewhere + "\\vexorec", "not a folder", 0644));
  const std::string saved = env->GetEnv("LOCALAPPDATA");
  _putenv_s("LOCALAPPDATA", elsewhere.c_str());
  const std::string fallback = env->PrivateFolder();
  _putenv_s("LOCALAPPDATA", saved.c_str());
  EXPECT_NE(fallback, "");
  EXPECT_NE(fallback, elsewhere + "\\vexorec\\");
  EXPECT_EQ(env->PrivateFolder(), own);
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
  // Added variables replace those of the same name, whatever their case,
  // and the rest of the environment goes with them.
  SetEnvironmentVariableA("VEXOREC_TEST_SECRET", "old");
  r = env->RunProcess({"cmd", "/c", "echo %VEXOREC_TEST_SECRET%-%VEXOREC_TEST_NEW%-%SystemRoot%"},
                      "", {{"vexorec_test_secret", "secret"}, {"VEXOREC_TEST_NEW", "new"}});
  SetEnvironmentVariableA("VEXOREC_TEST_SECRET", nullptr);
  EXPECT_EQ(r.out.rfind("secret-new-", 0), 0u) << r.out;
  EXPECT_GT(r.out.size(), std::string("secret-new-\r\n").size()) << r.out;
}

}  // namespace
}  // namespace vexorec
