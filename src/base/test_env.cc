// SPDX-License-Identifier: Apache-2.0
#include "base/test_env.h"

#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#undef DeleteFile  // Env::DeleteFile, not the Windows macro.
#else
#include <unistd.h>
#endif

#include <filesystem>

namespace vexorec {

// The real environment is borrowed: the pointer serves the calls passed on and is never deleted
// here.
TestEnv::TestEnv() : real_(DefaultEnv()) {}

std::string TestEnv::GetEnv(const std::string& name) {
  auto it = vars.find(name);
  return it == vars.end() ? "" : it->second;
}

// A path in both maps fails with its undeletable number, since that lookup comes first.
int TestEnv::DeleteFile(const std::string& path) {
  auto it = undeletable.find(path);
  if (it != undeletable.end()) return it->second;
  if (sticky.count(path)) return 0;
  return real_->DeleteFile(path);
}

bool TestEnv::AppendFile(const std::string& path, const std::string& data, int mode, Sync sync) {
  auto it = unappendable.find(path);
  // Assigned on every append, so one that is not refused clears an earlier refusal and
  // LastFileError asks real_ again.
  append_error_ = it == unappendable.end() ? 0 : it->second;
  if (append_error_ != 0) return false;
  // Reached only past the refusal check, so a refused append leaves no entry; one that real_ then
  // fails does.
  if (sync == Sync::kDurable) durable_writes.push_back(path);
  return real_->AppendFile(path, data, mode, sync);
}

bool TestEnv::AppendOwnFile(const std::string& path, const std::string& data, int mode, Sync sync,
                            bool first, bool* foreign) {
  *foreign = false;
  auto it = unappendable.find(path);
  append_error_ = it == unappendable.end() ? 0 : it->second;
  if (append_error_ != 0) return false;
  if (sync == Sync::kDurable) durable_writes.push_back(path);
  return real_->AppendOwnFile(path, data, mode, sync, first, foreign);
}

std::string TestEnv::PrivateFolder() {
  if (no_private_folder) return "";
  if (!private_folder.empty()) return private_folder;
  std::string folder = real_->CurrentDir() + "/private";
  // A folder that cannot be made reads the same as having none. With working folder /tmp/x the
  // result is "/tmp/x/private/".
  return real_->MakeDirs(folder) ? folder + "/" : "";
}

ProcessResult TestEnv::RunProcess(const std::vector<std::string>& argv, const std::string& input,
                                  const EnvironmentAdditions& extra_env) {
  processes.push_back(argv);
  // Pushed together with argv, so process_envs[i] belongs to processes[i]. The process hook is not
  // given extra_env; a test finds it here.
  process_envs.push_back(extra_env);
  if (process) return process(argv, input);
  return real_->RunProcess(argv, input, extra_env);
}

bool TestEnv::ShowBox(BoxKind kind, const std::string& caption, const std::string& text) {
  boxes.push_back({kind, caption, text});
  if (kind != BoxKind::kAsk) return true;
  // Only kAsk boxes use up an answer: with answers {true}, the first question gets yes and the
  // second no.
  return next_answer_ < answers.size() ? answers[next_answer_++] : false;
}

HttpResponse TestEnv::HttpPost(const HttpRequest& request) {
  http_requests.push_back(request);
  if (http) return http(request);
  return real_->HttpPost(request);
}

std::vector<std::string> TestEnv::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& b : boxes) texts.push_back(b.text);
  return texts;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vexorec-test-XXXXXX").string();
#ifdef _WIN32
  // No mkdtemp: a fresh name from the process id and a counter.
  static int count = 0;
  for (int tries = 0; path_.empty() && tries < 1000; ++tries) {
    std::string name = pattern.substr(0, pattern.size() - 6) +
                       std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
    // Creation fails on a name that exists, so a leftover folder just moves the loop on to the
    // next count.
    if (CreateDirectoryA(name.c_str(), nullptr)) path_ = name;
  }
#else
  // mkdtemp overwrites the six X's in place, so pattern must be writable.
  char* made = mkdtemp(pattern.data());
  path_ = made ? made : "";
#endif
  old_cwd_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The working folder is left first because Windows will not remove a process's current one. The
  // error_code overloads report failures in ec instead of throwing from a destructor.
  std::filesystem::current_path(old_cwd_, ec);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace vexorec
