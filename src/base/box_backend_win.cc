// The Windows box backends: real system-modal message boxes, or headless
// (box_backend.h) when VEXOREC_UI is "headless".
#include <windows.h>
#undef DeleteFile  // Env::DeleteFile, not the Windows macro.

#include "base/box_backend.h"
#include "base/codepage.h"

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

// Windows-1252 bytes as UTF-16, so that a box shows the same characters
// whatever the machine's ANSI code page is.
std::wstring Wide(const std::string& cp1252) {
  if (cp1252.empty()) return std::wstring();
  int n = MultiByteToWideChar(1252, 0, cp1252.data(), static_cast<int>(cp1252.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(1252, 0, cp1252.data(), static_cast<int>(cp1252.size()), out.data(), n);
  return out;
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
    int answer = MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(),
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
