// SPDX-License-Identifier: Apache-2.0
// An Env for running the client's own ticket code inside one folder: every
// relative path is taken inside that folder, and boxes are kept for the
// caller instead of being shown.
#ifndef VEXOREC_CERT_ROOTED_ENV_H_
#define VEXOREC_CERT_ROOTED_ENV_H_

#include <string>
#include <vector>

#include "base/env.h"

namespace vexorec {

// A shown box as RootedEnv keeps it (text in Windows-1252, as shown).
struct KeptBox {
  BoxKind kind;
  std::string text;
};

// Forwards to `base` with these differences: a relative path becomes
// root + "/" + path (empty, absolute, "X:" and "\\" paths are kept);
// CurrentDir() is the root; boxes are kept in boxes() and answered No
// (so a question never repeats a step); beeps are dropped; SOLICITARTKT
// and DEBUG read as unset, so signing always happens in process and no
// debug files are left.
class RootedEnv : public Env {
 public:
  RootedEnv(Env* base, std::string root) : base_(base), root_(std::move(root)) {}

  // The path as the forwarded call receives it.
  std::string Resolve(const std::string& path) const;
  const std::vector<KeptBox>& boxes() const { return boxes_; }

  DateTime Now() override { return base_->Now(); }
  int UtcOffsetMinutes(const DateTime& local) override { return base_->UtcOffsetMinutes(local); }
  std::string GetEnv(const std::string& name) override;
  bool FileExists(const std::string& path) override { return base_->FileExists(Resolve(path)); }
  int64_t FileSize(const std::string& path) override { return base_->FileSize(Resolve(path)); }
  bool ModTime(const std::string& path, DateTime* out) override {
    return base_->ModTime(Resolve(path), out);
  }
  int DeleteFile(const std::string& path) override { return base_->DeleteFile(Resolve(path)); }
  int LastFileError() override { return base_->LastFileError(); }
  bool ReadFileBounded(const std::string& path, std::string* out, size_t max_bytes) override {
    return base_->ReadFile(Resolve(path), out, max_bytes);
  }
  bool ReadOwnFileBounded(const std::string& path, std::string* out, size_t max_bytes,
                          bool* planted) override {
    return base_->ReadOwnFile(Resolve(path), out, planted, max_bytes);
  }
  bool WriteFile(const std::string& path, const std::string& data, int mode = 0644,
                 Sync sync = Sync::kNone) override {
    return base_->WriteFile(Resolve(path), data, mode, sync);
  }
  bool WriteFileParts(const std::string& path, std::initializer_list<std::string_view> parts,
                      int mode, Sync sync = Sync::kNone) override {
    return base_->WriteFileParts(Resolve(path), parts, mode, sync);
  }
  bool AppendFile(const std::string& path, const std::string& data, int mode = 0644,
                  Sync sync = Sync::kNone) override {
    return base_->AppendFile(Resolve(path), data, mode, sync);
  }
  bool AppendOwnFile(const std::string& path, const std::string& data, int mode, Sync sync,
                     bool first, bool* foreign) override {
    return base_->AppendOwnFile(Resolve(path), data, mode, sync, first, foreign);
  }
  bool MakeDirs(const std::string& path) override { return base_->MakeDirs(Resolve(path)); }
  ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                           const EnvironmentAdditions& extra_env) override {
    return base_->RunProcess(argv, input, extra_env);
  }
  LockState LockShared(const std::string& path, int wait_seconds,
                       std::unique_ptr<FileLock>* lock) override {
    return base_->LockShared(Resolve(path), wait_seconds, lock);
  }
  LockState LockFile(const std::string& path, int wait_seconds,
                     std::unique_ptr<FileLock>* lock) override {
    return base_->LockFile(Resolve(path), wait_seconds, lock);
  }
  std::string PrivateFolder() override { return base_->PrivateFolder(); }
  HostVersion GetHostVersion() override { return base_->GetHostVersion(); }
  std::string ExecutablePath() override { return base_->ExecutablePath(); }
  std::string CurrentDir() override { return root_.empty() ? base_->CurrentDir() : root_; }
  std::string HostName() override { return base_->HostName(); }
  std::string UserName() override { return base_->UserName(); }
  bool ShowBox(BoxKind kind, const std::string& caption, const std::string& text) override;
  void Beep() override {}
  HttpResponse HttpPost(const HttpRequest& request) override {
    HttpResponse response = base_->HttpPost(request);
    last_tls_failure_ = response.tls_failure;
    return response;
  }
  void UseTlsSessionFile(const std::string& session_file,
                         const std::string& certificate_bytes) override {
    base_->UseTlsSessionFile(Resolve(session_file), certificate_bytes);
  }
  void SaveTlsSessions() override { base_->SaveTlsSessions(); }
  // The TLS failure of the last exchange (kNone when it had none).
  TlsFailure last_tls_failure() const { return last_tls_failure_; }

 private:
  Env* base_;
  std::string root_;
  std::vector<KeptBox> boxes_;
  TlsFailure last_tls_failure_ = TlsFailure::kNone;
};

}  // namespace vexorec

#endif  // VEXOREC_CERT_ROOTED_ENV_H_
