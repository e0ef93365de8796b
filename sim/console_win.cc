// SPDX-License-Identifier: Apache-2.0
// UTF-8 text shown on a Windows console as UTF-16 (WriteConsoleW).
#include <windows.h>

#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "console.h"

namespace afipsim {

namespace {

// The length of `text` without a UTF-8 sequence cut at its end.
size_t WholeCharacters(const std::string& text) {
  const size_t n = text.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const unsigned char c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return len > back ? n - back : n;
  }
  return n;
}

// Hands whole lines (and whatever a flush asks for) to the console as
// UTF-16.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (c == '\n') Flush();
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize n) override {
    pending_.append(text, static_cast<size_t>(n));
    if (std::memchr(text, '\n', static_cast<size_t>(n))) Flush();
    return n;
  }

  int sync() override {
    Flush();
    return 0;
  }

 private:
  void Flush() {
    const int whole = static_cast<int>(WholeCharacters(pending_));
    const int n = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), whole, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pending_.data(), whole, wide.data(), n);
    DWORD done = 0;
    for (size_t at = 0; at < wide.size(); at += done) {
      if (!WriteConsoleW(console_, wide.data() + at, static_cast<DWORD>(wide.size() - at), &done,
                         nullptr) ||
          done == 0) {
        break;
      }
    }
    pending_.erase(0, static_cast<size_t>(whole));
  }

  HANDLE console_;
  std::string pending_;
};

void UseConsoleBuffer(DWORD which, std::ostream& stream) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (!handle || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return;
  stream.flush();
  // Never freed: the standard streams flush into it as the process ends.
  stream.rdbuf(new ConsoleBuffer(handle));
}

}  // namespace

void ShowUtf8OnConsole() {
  UseConsoleBuffer(STD_OUTPUT_HANDLE, std::cout);
  UseConsoleBuffer(STD_ERROR_HANDLE, std::cerr);
}

}  // namespace afipsim
