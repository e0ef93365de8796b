// SPDX-License-Identifier: Apache-2.0
#include "input/csv_file.h"

namespace vexorec {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// True when a line-end pair (CR LF or LF CR) starts at `i`.
bool PairAt(const std::string& b, size_t i) {
  return i + 1 < b.size() && ((b[i] == kCr && b[i + 1] == kLf) || (b[i] == kLf && b[i + 1] == kCr));
}

size_t CountPairs(const std::string& b) {
  size_t count = 0;
  for (size_t i = 0; i < b.size();) {
    if (PairAt(b, i)) {
      ++count;
      i += 2;
    } else {
      ++i;
    }
  }
  return count;
}

// The line starting at *pos, up to the first pair outside double quotes
// (or the rest of the bytes); *pos moves behind the pair.
std::string NextLine(const std::string& b, size_t* pos) {
  bool quoted = false;
  for (size_t i = *pos; i < b.size(); ++i) {
    if (b[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && PairAt(b, i)) {
      std::string line = b.substr(*pos, i - *pos);
      *pos = i + 2;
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
  const size_t count = CountPairs(bytes);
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
