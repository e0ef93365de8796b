// SPDX-License-Identifier: Apache-2.0
#include "core/output_files.h"

#include "base/dos_error.h"

namespace vexorec {

// Builds the text of output lines and deletes, writes and reads the files around them. ResultLine
// passes each field through FieldValue, which builds on LineValue, so commas and line breaks
// inside a value are gone before the separating commas go in. WriteWhole and ReadWhole are a pair:
// one adds the 0x1A mark, the other takes it off.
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
    // A flag rather than a test for an empty line, because an empty first field still needs its
    // comma: "" and "x" give ",x".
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
  // A zero from DeleteFile is not taken as proof; a file still present is reported, without an
  // error number.
  if (run.env->FileExists(file)) {
    run.report.Warn("ERROR AL BORRAR ARCHIVO\r\n" + file, "");
    run.report.ErrorLine("ERROR AL BORRAR " + file);
    return false;
  }
  return true;
}

std::string IsoDate(const std::string& text) {
  auto piece = [&](size_t from, size_t count) {
    // substr throws when it starts past the end, so short text gives empty pieces: "202403"
    // becomes "2024-03-".
    return from < text.size() ? text.substr(from, count) : std::string();
  };
  return piece(0, 4) + "-" + piece(4, 2) + "-" + piece(6, 2);
}

std::string TooLargeText(const std::string& what, size_t max_bytes) {
  // The shift rounds down to whole MB: 1572864 bytes read as 1.
  return what + " DEMASIADO GRANDE (MAS DE " + std::to_string(max_bytes >> 20) + " MB)";
}

bool WriteWhole(Env* env, const std::string& file, const std::string& content, int mode,
                Sync sync) {
  // One replacement with the mark in it, so a run killed meanwhile never
  // leaves the file without it; in parts, as the content may be large.
  return env->WriteFileParts(file, {content, "\x1a"}, mode, sync);
}

bool ReadWhole(Env* env, const std::string& file, std::string* content) {
  content->clear();
  if (!env->ReadFile(file, content)) return false;
  // Removes one mark only, so content that itself ends in 0x1A survives a WriteWhole and ReadWhole
  // round trip.
  if (!content->empty() && content->back() == '\x1a') content->pop_back();
  return true;
}

}  // namespace vexorec
