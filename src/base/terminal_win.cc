// SPDX-License-Identifier: Apache-2.0
// The Windows console prompt: the console's own input with echo switched
// off while the line is typed. The prompt is shown and the line read as
// UTF-16, whatever the console's code page; the typed password becomes
// bytes of the system's ANSI code page, the bytes vexorec.exe receives
// when an ERP passes the same password on its command line (the C
// runtime's argv is the command line in that code page).
#include <windows.h>

#include "base/terminal.h"
#include "base/wide_text.h"

namespace vexorec {

namespace {

// Reads one line typed at `in` (a console) into *line, without its line
// end; false when the console gives no whole line.
bool ReadWideLine(HANDLE in, std::wstring* line) {
  line->clear();
  wchar_t chunk[256];
  DWORD got = 0;
  while (ReadConsoleW(in, chunk, 256, &got, nullptr) && got > 0) {
    for (DWORD i = 0; i < got; ++i) {
      if (chunk[i] == L'\n') return true;
      if (chunk[i] != L'\r') line->push_back(chunk[i]);
    }
  }
  return false;
}

void Show(HANDLE console, const std::wstring& text) {
  DWORD written = 0;
  WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

class ConsolePrompt : public SecretPrompt {
 public:
  bool Read(const std::string& prompt, std::string* out) override {
    HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    HANDLE shown =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (shown != INVALID_HANDLE_VALUE) Show(shown, WideFrom(CP_UTF8, prompt));
    DWORD saved = 0;
    const bool restore = GetConsoleMode(in, &saved) != 0;
    if (restore) SetConsoleMode(in, (saved | ENABLE_LINE_INPUT) & ~ENABLE_ECHO_INPUT);
    std::wstring typed;
    const bool ok = ReadWideLine(in, &typed);
    *out = NarrowTo(CP_ACP, typed);
    SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
    if (restore) SetConsoleMode(in, saved);
    if (shown != INVALID_HANDLE_VALUE) {
      Show(shown, L"\r\n");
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
