// SPDX-License-Identifier: Apache-2.0
// The real vexorec.exe under Windows: another process that reads its
// command line, as Task Manager and WMI do (from the process parameters in
// its process environment block), finds the certificate password masked.
#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <string>

#include "base/env.h"
#include "base/test_env.h"
#include "wsaa/test_pki.h"

namespace vexorec {
namespace {

// Reads `size` bytes at `address` of `process`.
bool ReadFrom(HANDLE process, const void* address, void* out, size_t size) {
  SIZE_T got = 0;
  return ReadProcessMemory(process, address, out, size, &got) && got == size;
}

// The command line of another process, read from its memory.
std::wstring CommandLineOf(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic{};
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) !=
          0 ||
      !ReadFrom(process, basic.PebBaseAddress, &peb, sizeof peb) ||
      !ReadFrom(process, peb.ProcessParameters, &parameters, sizeof parameters)) {
    return L"";
  }
  std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
  if (!ReadFrom(process, parameters.CommandLine.Buffer, line.data(),
                parameters.CommandLine.Length)) {
    return L"";
  }
  return line;
}

// Sets an environment variable of this process, which a child inherits,
// for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    SetEnvironmentVariableA(name, value);
  }
  ~ScopedVariable() { SetEnvironmentVariableA(name_, nullptr); }

 private:
  const char* name_;
};

TEST(RunCommandLineTest, AnotherProcessReadsItWithoutThePassword) {
  TempDir dir;
  Env* env = DefaultEnv();
  ASSERT_TRUE(env->MakeDirs("in") && env->MakeDirs("out"));
  ASSERT_TRUE(env->WriteFile("cert.pfx", MakePkcs12(SharedTestPki(), "clave"), 0644));
  // The user's work-file lock, held here, stops the run once it has cut
  // the key out of the certificate with the password, well past start-up.
  const std::string work_lock = env->PrivateFolder() + "pedido_ticket.lock";
  ASSERT_NE(work_lock, "pedido_ticket.lock");
  HANDLE lock = CreateFileA(work_lock.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  OVERLAPPED whole{};
  ASSERT_TRUE(LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));

  ScopedVariable ui("VEXOREC_UI", "headless");
  ScopedVariable cuit("VEXOREC_CUIT", "20123456786");
  ScopedVariable wsaa("VEXOREC_WSAA_URL", "http://127.0.0.1:1/ws/services/LoginCms");
  std::string exe = env->ExecutablePath();
  exe = exe.substr(0, exe.find_last_of('\\') + 1) + "vexorec.exe";
  std::string command = "\"" + exe + "\" 0,,cert.pfx,S,in,out,clave,H,30500000003";
  const size_t length = command.size();
  // Its boxes (headless) go nowhere.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nowhere =
      CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = nowhere;
  PROCESS_INFORMATION run{};
  const bool started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &run);
  CloseHandle(nowhere);
  ASSERT_TRUE(started);
  for (int waits = 0; waits < 1200 && !env->FileExists("in/20123456786_test.key") &&
                      WaitForSingleObject(run.hProcess, 50) == WAIT_TIMEOUT;
       ++waits) {
  }
  const std::wstring seen = CommandLineOf(run.hProcess);
  UnlockFileEx(lock, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(lock);
  WaitForSingleObject(run.hProcess, 60000);
  CloseHandle(run.hThread);
  CloseHandle(run.hProcess);

  // The run got that far with the password: it opened the certificate.
  ASSERT_TRUE(env->FileExists("in/20123456786_test.key"));
  const std::string text(seen.begin(), seen.end());
  EXPECT_EQ(text.find("clave"), std::string::npos) << text;
  EXPECT_NE(text.find(" 0,,cert.pfx,S,in,out,*****,H,30500000003"), std::string::npos) << text;
  EXPECT_EQ(text.size(), length);
}

}  // namespace
}  // namespace vexorec
