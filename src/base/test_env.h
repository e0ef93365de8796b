// SPDX-License-Identifier: Apache-2.0
// An Env for tests. Files are real (tests work in a temporary folder), but
// the clock, the environment, the host version, the folder lock, child
// processes, HTTP and the boxes are under the test's control, and chosen
// files can be made to refuse deletion or appends with a given DOS error
// number (which a test running as root cannot arrange on the real machine).
#ifndef VEXOREC_BASE_TEST_ENV_H_
#define VEXOREC_BASE_TEST_ENV_H_

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/env.h"

namespace vexorec {

struct ShownBox {
  BoxKind kind;
  std::string caption;
  std::string text;
};

class TestEnv : public Env {
 public:
  TestEnv();

  // Controls.
  DateTime now{2022, 5, 11, 12, 41, 0, 0};
  // The zone of `now`, minutes east of UTC (Argentina's unless a test
  // moves the machine).
  int utc_offset_minutes = kArgentinaUtcOffsetMinutes;
  std::map<std::string, std::string> vars;
  HostVersion host{6, 1, 0, 1, ""};
  // False: another run holds every folder lock (LockShared gives kBusy).
  bool lock_free = true;
  // Answers for yes/no boxes, in order; No once they run out.
  std::vector<bool> answers;
  // What CanAnswer says: false plays a run nobody attends.
  bool attended = true;
  // path -> DOS error number that DeleteFile returns for it.
  std::map<std::string, int> undeletable;
  // path -> DOS error number that AppendFile fails with, writing nothing
  // (a full or read-only disk).
  std::map<std::string, int> unappendable;
  // Paths DeleteFile reports as deleted but leaves in place.
  std::set<std::string> sticky;
  std::function<ProcessResult(const std::vector<std::string>&, const std::string&)> process;
  std::function<HttpResponse(const HttpRequest&)> http;
  // Called with the path before every ReadFile: a test acts here as another
  // process that changes the file between a write and a read.
  std::function<void(const std::string&)> before_read;
  std::string exe_path = "/opt/vexorec/vexorec";
  // The private folder PrivateFolder returns, with its trailing '/'; when
  // empty, "private/" under the working folder, made on first use.
  std::string private_folder;
  // True: the user has no private folder (PrivateFolder gives "").
  bool no_private_folder = false;

  // What happened.
  std::vector<ShownBox> boxes;
  int beeps = 0;
  std::vector<HttpRequest> http_requests;
  std::vector<std::vector<std::string>> processes;
  // The environment each of `processes` got besides the process's own.
  std::vector<EnvironmentAdditions> process_envs;
  // The last UseTlsSessionFile's file and certificate bytes, and the
  // SaveTlsSessions calls.
  std::string tls_session_file;
  std::string tls_certificate_bytes;
  int tls_session_saves = 0;
  // The paths written or appended to with Sync::kDurable, in order.
  std::vector<std::string> durable_writes;

  DateTime Now() override { return now; }
  int UtcOffsetMinutes(const DateTime&) override { return utc_offset_minutes; }
  std::string GetEnv(const std::string& name) override;
  bool FileExists(const std::string& path) override { return real_->FileExists(path); }
  int64_t FileSize(const std::string& path) override { return real_->FileSize(path); }
  bool ModTime(const std::string& path, DateTime* out) override {
    return real_->ModTime(path, out);
  }
  int DeleteFile(const std::string& path) override;
  int LastFileError() override { return append_error_ ? append_error_ : real_->LastFileError(); }
  bool ReadFileBounded(const std::string& path, std::string* out, size_t max_bytes) override {
    if (before_read) before_read(path);
    return real_->ReadFile(path, out, max_bytes);
  }
  bool ReadOwnFileBounded(const std::string& path, std::string* out, size_t max_bytes,
                          bool* planted) override {
    if (before_read) before_read(path);
    return real_->ReadOwnFile(path, out, planted, max_bytes);
  }
  bool WriteFile(const std::string& path, const std::string& data, int mode = 0644,
                 Sync sync = Sync::kNone) override {
    if (sync == Sync::kDurable) durable_writes.push_back(path);
    return real_->WriteFile(path, data, mode, sync);
  }
  bool WriteFileParts(const std::string& path, std::initializer_list<std::string_view> parts,
                      int mode, Sync sync = Sync::kNone) override {
    if (sync == Sync::kDurable) durable_writes.push_back(path);
    return real_->WriteFileParts(path, parts, mode, sync);
  }
  bool AppendFile(const std::string& path, const std::string& data, int mode = 0644,
                  Sync sync = Sync::kNone) override;
  bool AppendOwnFile(const std::string& path, const std::string& data, int mode, Sync sync,
                     bool first, bool* foreign) override;
  bool MakeDirs(const std::string& path) override { return real_->MakeDirs(path); }
  // With the defaults of Env::RunProcess, for tests that run a program
  // themselves.
  ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = "",
                           const EnvironmentAdditions& extra_env = {}) override;
  LockState LockShared(const std::string& path, int wait_seconds,
                       std::unique_ptr<FileLock>* lock) override {
    if (!lock_free) return LockState::kBusy;
    return real_->LockShared(path, wait_seconds, lock);
  }
  LockState LockFile(const std::string& path, int wait_seconds,
                     std::unique_ptr<FileLock>* lock) override {
    return real_->LockFile(path, wait_seconds, lock);
  }
  std::string PrivateFolder() override;
  HostVersion GetHostVersion() override { return host; }
  std::string ExecutablePath() override { return exe_path; }
  std::string CurrentDir() override { return real_->CurrentDir(); }
  std::string HostName() override { return "testhost"; }
  std::string UserName() override { return "tester"; }
  bool ShowBox(BoxKind kind, const std::string& caption, const std::string& text) override;
  void Beep() override { ++beeps; }
  bool CanAnswer() override { return attended; }
  HttpResponse HttpPost(const HttpRequest& request) override;
  // Records the file and the bytes; keeps no session.
  void UseTlsSessionFile(const std::string& session_file,
                         const std::string& certificate_bytes) override {
    tls_session_file = session_file;
    tls_certificate_bytes = certificate_bytes;
  }
  void SaveTlsSessions() override { ++tls_session_saves; }

  // Texts of the boxes shown so far, in order.
  std::vector<std::string> BoxTexts() const;

 private:
  Env* real_;
  size_t next_answer_ = 0;
  // The error of the last append refused through `unappendable` (0: none).
  int append_error_ = 0;
};

// A fresh temporary folder that is removed with the object; the working
// folder is moved into it while the object lives.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string old_cwd_;
};

}  // namespace vexorec

#endif  // VEXOREC_BASE_TEST_ENV_H_
