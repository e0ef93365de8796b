// SPDX-License-Identifier: Apache-2.0
// Code-page conversion on Windows (codepage.h). The single-byte code pages
// come from the system (MultiByteToWideChar, one table of 256 characters
// per code page); UTF-8 is decoded and encoded here, so that invalid bytes
// become '?' exactly as on Linux.
#include <windows.h>
#undef DeleteFile  // Env::DeleteFile, not the Windows macro.

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "base/codepage.h"
#include "base/utf8.h"

namespace vexorec {

namespace {

// The system code page of a single-byte charset name (an iconv name, or a
// charset an HTTP answer declares), 0 when unknown.
UINT CodePageOf(const char* charset) {
  std::string name;
  for (const char* c = charset; *c; ++c) {
    name += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
  }
  static const std::map<std::string, UINT> kNames = {
      {"ISO-8859-1", 28591},  {"ISO8859-1", 28591}, {"LATIN1", 28591},   {"ISO_8859-1", 28591},
      {"ISO-8859-15", 28605}, {"LATIN-9", 28605},   {"US-ASCII", 20127}, {"ASCII", 20127},
  };
  if (auto found = kNames.find(name); found != kNames.end()) return found->second;
  // CP850, IBM850, WINDOWS-1252, CP1252: the number is the code page.
  for (const char* prefix : {"WINDOWS-", "CP", "IBM"}) {
    const std::string p = prefix;
    if (name.rfind(p, 0) == 0 && name.size() > p.size() &&
        name.find_first_not_of("0123456789", p.size()) == std::string::npos) {
      UINT number = static_cast<UINT>(std::stoul(name.substr(p.size())));
      return IsValidCodePage(number) && number != CP_UTF8 ? number : 0;
    }
  }
  return 0;
}

// One code page: the character of every byte (0 for a byte the code page
// leaves undefined) and the byte of every character.
struct CodePageTable {
  std::array<char32_t, 256> to_unicode{};
  std::map<char32_t, unsigned char> from_unicode;
};

const CodePageTable& TableOf(UINT code_page) {
  static std::mutex mutex;
  static std::map<UINT, CodePageTable> tables;
  std::lock_guard<std::mutex> lock(mutex);
  auto [it, fresh] = tables.try_emplace(code_page);
  if (!fresh) return it->second;
  CodePageTable& table = it->second;
  for (int byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    wchar_t wide = 0;
    if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, &in, 1, &wide, 1) != 1) continue;
    // Windows passes the five bytes Windows-1252 leaves undefined through
    // as C1 controls; they stand for no character.
    if (code_page == 1252 && byte >= 0x80 && byte < 0xA0 && wide == static_cast<wchar_t>(byte)) {
      continue;
    }
    table.to_unicode[byte] = wide;
    table.from_unicode.emplace(wide, static_cast<unsigned char>(byte));
  }
  return table;
}

// The character of the well-formed UTF-8 sequence that starts `text` (at
// most `left` bytes) and its length; length 1 and character 0xFFFFFFFF for
// a byte that starts none, so that a stray byte never swallows the bytes
// after it.
std::pair<char32_t, size_t> DecodeUtf8(const unsigned char* text, size_t left) {
  constexpr char32_t kInvalid = 0xFFFFFFFF;
  const unsigned char lead = text[0];
  if (lead < 0x80) return {lead, 1};
  size_t len = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
  if (len == 1 || len > left) return {kInvalid, 1};
  char32_t c = lead & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    if ((text[i] & 0xC0) != 0x80) return {kInvalid, 1};
    c = (c << 6) | (text[i] & 0x3F);
  }
  const char32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < min[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {kInvalid, len};
  return {c, len};
}

}  // namespace

std::string ToUtf8(std::string_view text, const char* charset) {
  UINT code_page = CodePageOf(charset);
  if (code_page == 0) return std::string(text);
  const CodePageTable& table = TableOf(code_page);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char ch : text) {
    char32_t c = table.to_unicode[static_cast<unsigned char>(ch)];
    if (c == 0 && ch != 0) {
      out += '?';
    } else {
      AppendUtf8(static_cast<long>(c), &out);
    }
  }
  return out;
}

std::string FromUtf8(std::string_view text, const char* charset) {
  UINT code_page = CodePageOf(charset);
  if (code_page == 0) return std::string(text);
  const CodePageTable& table = TableOf(code_page);
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    auto [c, len] = DecodeUtf8(bytes + i, text.size() - i);
    i += len;
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    auto found = table.from_unicode.find(c);
    out += found == table.from_unicode.end() ? '?' : static_cast<char>(found->second);
  }
  return out;
}

}  // namespace vexorec
