// SPDX-License-Identifier: Apache-2.0
#include "input/csv_file.h"

namespace vexorec {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// The length of the line end starting at `i`: 2 for the pair CR LF or LF
// CR, 1 for a lone LF, 0 for none (a lone CR stays in the record).
size_t LineEndAt(const std::string& b, size_t i) {
  if (i + 1 < b.size() && ((b[i] == kCr && b[i + 1] == kLf) || (b[i] == kLf && b[i + 1] == kCr))) {
    return 2;
  }
  return b[i] == kLf ? 1 : 0;
}

size_t CountLineEnds(const std::string& b) {
  size_t count = 0;
  for (size_t i = 0; i < b.size();) {
    const size_t end = LineEndAt(b, i);
    count += end > 0;
    i += end > 0 ? end : 1;
  }
  return count;
}

// The line starting at *pos, up to the first line end outside double
// quotes (or the rest of the bytes); *pos moves behind the line end.
std::string NextLine(const std::string& b, size_t* pos) {
  bool quoted = false;
  for (size_t i = *pos; i < b.size(); ++i) {
    if (b[i] == '"') {
      quoted = !quoted;
    } else if (const size_t end = quoted ? 0 : LineEndAt(b, i); end > 0) {
      std::string line = b.substr(*pos, i - *pos);
      *pos = i + end;
      return line;
    }
  }
  std::string line = b.substr(*pos);
  *pos = b.size();
  return line;
}

InputRecord SplitFields(const std::string& line) {
  InputRecord fields(1);
  for (char c : line) {
    if (c == '"') continue;
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

std::vector<InputRecord> ParseDelimited(const std::string& bytes) {
  const size_t count = CountLineEnds(bytes);
  std::vector<InputRecord> records;
  records.reserve(count);
  size_t pos = 0;
  for (size_t n = 0; n < count; ++n) records.push_back(SplitFields(NextLine(bytes, &pos)));
  return records;
}

std::vector<InputRecord> ReadDelimitedFile(Env* env, const std::string& file) {
  std::string bytes;
  if (!env->ReadFile(file, &bytes, kCsvFileLimit)) return {};
  return ParseDelimited(bytes);
}

}  // namespace vexorec
