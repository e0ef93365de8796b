// SPDX-License-Identifier: Apache-2.0
#include "core/output_files.h"

#include <cstdio>
#include <map>

namespace vexorec {

namespace {

const std::map<int, const char*>& ErrorTexts() {
  static const std::map<int, const char*> texts = {
      {1, "Invalid function number"},
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Too many open files (no handles left)"},
      {5, "Access denied"},
      {6, "Invalid handle"},
      {7, "Memory control blocks destroyed"},
      {8, "Insufficient memory"},
      {9, "Invalid memory block address"},
      {10, "Invalid environment"},
      {11, "Invalid format"},
      {12, "Invalid access code"},
      {13, "Invalid data"},
      {15, "Invalid drive was specified"},
      {16, "Attempt to remove the current directory"},
      {17, "Not same device"},
      {18, "No more files"},
      {19, "Attempt to write on write-protected media"},
      {20, "Unknown unit"},
      {21, "Drive not ready"},
      {22, "Unknown command"},
      {23, "Cyclic redundancy check (CRC) -- part of disk is bad"},
      {24, "Bad request structure length"},
      {25, "Seek error"},
      {26, "Unknown media type"},
      {27, "Sector not found"},
      {28, "Printer out of paper"},
      {29, "Write fault"},
      {30, "Read fault"},
      {31, "General failure"},
      {32, "Sharing violation"},
      {33, "Lock violation"},
      {34, "Invalid disk change"},
      {35, "FCB unavailable"},
      {36, "Sharing buffer overflow"},
      {38, "Unable to complete the operation"},
      {50, "Network request not supported"},
      {51, "Remote computer not listening"},
      {52, "Duplicate name on network"},
      {53, "Network path not found"},
      {54, "Network busy"},
      {55, "Network device no longer exists"},
      {56, "NETBIOS command limit exceeded"},
      {57, "System error, NETBIOS error"},
      {58, "Incorrect response from network"},
      {59, "Unexpected network error"},
      {60, "Incompatible remote adapter"},
      {61, "Print queue full"},
      {62, "Not enough space for print file"},
      {63, "Print file was cancelled"},
      {64, "Network name was denied"},
      {65, "Access denied"},
      {66, "Network device type incorrect"},
      {67, "Network name not found"},
      {68, "Network name limit exceeded"},
      {69, "NETBIOS session limit exceeded"},
      {70, "Sharing temporarily paused"},
      {71, "Network request not accepted"},
      {72, "Print or disk redirection is paused"},
      {80, "File exists"},
      {82, "Cannot make directory entry"},
      {83, "Fail on INT 24"},
      {84, "Too many redirections"},
      {85, "Duplicate redirection"},
      {86, "Invalid password"},
      {87, "Invalid parameter"},
      {88, "Network data fault"},
      {89, "Function not supported by network"},
      {90, "Required system component not installed"},
  };
  return texts;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

bool AppendLine(Env* env, const std::string& file, const std::string& text) {
  return env->AppendFile(file, text + "\r\n", kLinesFileMode);
}

std::string LineValue(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::string FieldValue(std::string_view value) {
  std::string out = LineValue(value);
  for (char& c : out) {
    if (c == ',') c = ';';
  }
  return out;
}

std::string ResultLine(std::initializer_list<std::string_view> fields) {
  std::string line;
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) line += ',';
    first = false;
    line += FieldValue(field);
  }
  return line;
}

bool DeleteOrReport(RunContext& run, const std::string& file) {
  if (!run.env->FileExists(file)) return true;
  int number = run.env->DeleteFile(file);
  if (number != 0) {
    run.report.Warn(ErrorPrefix(number) + "\r\nAL BORRAR ARCHIVO " + file, "");
    run.report.ErrorLine(ErrorPrefix(number) + " AL BORRAR " + file);
    return false;
  }
  if (run.env->FileExists(file)) {
    run.report.Warn("ERROR AL BORRAR ARCHIVO\r\n" + file, "");
    run.report.ErrorLine("ERROR AL BORRAR " + file);
    return false;
  }
  return true;
}

std::string ErrorText(int number) {
  auto it = ErrorTexts().find(number);
  if (it == ErrorTexts().end()) return "ERROR INDETERMINADO";
  return Upper(it->second);
}

std::string ErrorPrefix(int number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%4d", number);
  return std::string("ERROR ") + buf + " " + ErrorText(number);
}

std::string IsoDate(const std::string& text) {
  auto piece = [&](size_t from, size_t count) {
    return from < text.size() ? text.substr(from, count) : std::string();
  };
  return piece(0, 4) + "-" + piece(4, 2) + "-" + piece(6, 2);
}

std::string FolderOf(const std::string& path) {
  size_t pos = path.find_last_of("\\/:");
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

bool IsAbsolutePath(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  return path.size() > 1 && path[1] == ':';
}

bool WriteWhole(Env* env, const std::string& file, const std::string& content, int mode) {
  // One replacement with the mark in it, so a run killed meanwhile never
  // leaves the file without it; in parts, as the content may be large.
  return env->WriteFileParts(file, {content, "\x1a"}, mode);
}

bool ReadWhole(Env* env, const std::string& file, std::string* content) {
  content->clear();
  if (!env->ReadFile(file, content)) return false;
  if (!content->empty() && content->back() == '\x1a') content->pop_back();
  return true;
}

}  // namespace vexorec
