// SPDX-License-Identifier: Apache-2.0
// UTF-8 text shown on a Windows console as UTF-16 (WriteConsoleW), which
// the console shows whatever its code page is.
#include <io.h>
#include <windows.h>

#include <cstring>
#include <iostream>
#include <streambuf>

#include "base/console_text.h"
#include "base/wide_text.h"

namespace vexorec {

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void WriteWide(HANDLE console, const std::string& utf8) {
  const std::wstring wide = WideFrom(CP_UTF8, utf8);
  const wchar_t* next = wide.data();
  size_t left = wide.size();
  while (left > 0) {
    DWORD done = 0;
    const DWORD chunk = static_cast<DWORD>(left < 8192 ? left : 8192);
    if (!WriteConsoleW(console, next, chunk, &done, nullptr) || done == 0) return;
    next += done;
    left -= done;
  }
}

// The length of `text` without a UTF-8 sequence cut at its end, which
// waits for the rest of its bytes.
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

// A stream buffer that hands whole lines (and whatever a flush asks for)
// to the console as UTF-16.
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
    const size_t whole = WholeCharacters(pending_);
    WriteWide(console_, pending_.substr(0, whole));
    pending_.erase(0, whole);
  }

  HANDLE console_;
  std::string pending_;
};

void UseConsoleBuffer(DWORD which, std::ostream& stream) {
  HANDLE handle = GetStdHandle(which);
  if (!IsConsole(handle)) return;
  stream.flush();
  // Never freed: the standard streams flush into it as the process ends.
  stream.rdbuf(new ConsoleBuffer(handle));
}

}  // namespace

void ShowUtf8OnConsole() {
  UseConsoleBuffer(STD_OUTPUT_HANDLE, std::cout);
  UseConsoleBuffer(STD_ERROR_HANDLE, std::cerr);
}

void WriteUtf8(std::FILE* out, const std::string& text) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
  if (!IsConsole(handle)) {
    std::fputs(text.c_str(), out);
    return;
  }
  std::fflush(out);
  WriteWide(handle, text);
}

}  // namespace vexorec
