// The Windows console prompt: the console's own input with echo switched
// off while the line is typed.
#include <windows.h>

#include "base/terminal.h"

namespace vexorec {

namespace {

class ConsolePrompt : public SecretPrompt {
 public:
  bool Read(const std::string& prompt, std::string* out) override {
    HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    HANDLE shown =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    if (shown != INVALID_HANDLE_VALUE) {
      WriteConsoleA(shown, prompt.data(), static_cast<DWORD>(prompt.size()), &written, nullptr);
    }
    DWORD saved = 0;
    const bool restore = GetConsoleMode(in, &saved) != 0;
    if (restore) SetConsoleMode(in, (saved | ENABLE_LINE_INPUT) & ~ENABLE_ECHO_INPUT);
    out->clear();
    bool ok = false;
    char c;
    DWORD got = 0;
    while (ReadFile(in, &c, 1, &got, nullptr) && got == 1) {
      if (c == '\n') {
        ok = true;
        break;
      }
      if (c != '\r') out->push_back(c);
    }
    if (restore) SetConsoleMode(in, saved);
    if (shown != INVALID_HANDLE_VALUE) {
      WriteConsoleA(shown, "\r\n", 2, &written, nullptr);
      CloseHandle(shown);
    }
    CloseHandle(in);
    return ok;
  }
};

}  // namespace

SecretPrompt* TerminalPrompt() {
  static ConsolePrompt prompt;
  return &prompt;
}

}  // namespace vexorec
