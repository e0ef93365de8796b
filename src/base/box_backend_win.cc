// SPDX-License-Identifier: Apache-2.0
// The Windows box backends: real system-modal message boxes, or headless
// (box_backend.h) when VEXOREC_UI is "headless".
#include <windows.h>
#undef DeleteFile  // Env::DeleteFile, not the Windows macro.

#include "base/box_backend.h"
#include "base/codepage.h"
#include "base/wide_text.h"

namespace vexorec {

namespace {

// The buttons and icon of each kind of box.
UINT BoxStyle(BoxKind kind) {
  switch (kind) {
    case BoxKind::kWarn:
      return MB_OK | MB_ICONWARNING;
    case BoxKind::kAsk:
      return MB_YESNO | MB_ICONQUESTION;
    case BoxKind::kStop:
      return MB_OK | MB_ICONSTOP;
    case BoxKind::kInform:
      break;
  }
  return MB_OK;
}

// Real boxes; a box the system cannot show (no desktop to show it on, as
// for a service) goes to the headless backend instead, so that the run
// never waits for an answer nobody can give.
class MessageBoxBackend : public BoxBackend {
 public:
  explicit MessageBoxBackend(std::unique_ptr<BoxBackend> fallback)
      : fallback_(std::move(fallback)) {}

  bool Show(BoxKind kind, const std::string& caption, const std::string& text) override {
    // System-modal: above every window, with no owner window of its own.
    // The texts are Windows-1252 bytes, read as such whatever the
    // machine's ANSI code page is.
    int answer = MessageBoxW(nullptr, WideFrom(1252, text).c_str(), WideFrom(1252, caption).c_str(),
                             BoxStyle(kind) | MB_SYSTEMMODAL | MB_SETFOREGROUND);
    if (answer == 0) return fallback_->Show(kind, caption, text);
    return answer != IDNO;
  }

  void Beep() override { MessageBeep(MB_OK); }

 private:
  std::unique_ptr<BoxBackend> fallback_;
};

}  // namespace

std::unique_ptr<BoxBackend> MakeBoxBackend(Env* env) {
  if (env->GetEnv("VEXOREC_UI") == "headless") {
    return MakeHeadlessBackend(stderr, env->GetEnv("VEXOREC_ANSWERS"));
  }
  return std::make_unique<MessageBoxBackend>(
      MakeHeadlessBackend(stderr, env->GetEnv("VEXOREC_ANSWERS")));
}

}  // namespace vexorec
