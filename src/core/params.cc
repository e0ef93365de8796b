// SPDX-License-Identifier: Apache-2.0
#include "core/params.h"

#include <algorithm>

namespace vexorec {

namespace {

constexpr int kPositions = 14;
constexpr int kPasswordPosition = 7;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Where the program's name ends: at the first blank outside quotes; its
// quotes only group, and a backslash is an ordinary character there.
size_t SkipProgramName(std::u16string_view line) {
  bool quoted = false;
  size_t i = 0;
  for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
    if (line[i] == u'"') quoted = !quoted;
  }
  return i;
}

// Walks the arguments of a Windows command line after the program's name
// as the C runtime splits them, calling on_char(c, first, end) for every
// character the arguments receive, with the units [first, end) of `line`
// it came from, and on_end() after each argument.
template <typename OnChar, typename OnEnd>
void WalkArguments(std::u16string_view line, OnChar on_char, OnEnd on_end) {
  size_t i = SkipProgramName(line);
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return;
    bool quoted = false;
    for (;;) {
      const size_t run_start = i;
      size_t backslashes = 0;
      while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
      bool emit = true;
      if (i < line.size() && line[i] == u'"') {
        if (backslashes % 2 == 0) {
          if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
            ++i;  // "" inside quotes: one literal quote, still quoted
          } else {
            emit = false;
            quoted = !quoted;
          }
        }
        backslashes /= 2;
      }
      for (size_t b = 0; b < backslashes; ++b) on_char(u'\\', run_start, i);
      if (i == line.size() || (!quoted && IsBlank(line[i]))) break;
      if (emit) on_char(line[i], run_start, i + 1);
      ++i;
    }
    on_end();
  }
}

}  // namespace

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string JoinArguments(const std::vector<std::string>& args) {
  std::string joined;
  for (size_t i = 0; i < args.size() && i < kPositions; ++i) joined += args[i];
  std::erase(joined, ' ');
  return joined;
}

void MaskPasswordArgument(int count, char** args) {
  int position = 1;
  for (int i = 0; i < count && i < kPositions; ++i) {
    for (char* c = args[i]; *c && position <= kPasswordPosition; ++c) {
      if (*c == ',') {
        ++position;
      } else if (position == kPasswordPosition) {
        *c = '*';
      }
    }
  }
}

std::pair<size_t, size_t> PasswordSpanInCommandLine(std::u16string_view line) {
  int position = 1;
  int arguments = 0;
  size_t first = line.size(), end = 0;
  WalkArguments(
      line,
      [&](char16_t c, size_t from, size_t to) {
        if (arguments >= kPositions) return;
        if (c == u',') {
          ++position;
        } else if (position == kPasswordPosition) {
          first = std::min(first, from);
          end = std::max(end, to);
        }
      },
      [&] { ++arguments; });
  if (first >= end) return {0, 0};
  return {first, end};
}

std::vector<std::optional<std::string>> SplitParameters(const std::string& joined) {
  std::vector<std::optional<std::string>> list;
  if (joined.empty()) {
    list.resize(kPositions);
    list[0] = "/H";
    return list;
  }
  size_t start = 0;
  for (;;) {
    size_t comma = joined.find(',', start);
    list.emplace_back(joined.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (list.size() < kPositions) list.resize(kPositions);
  if (!list[0]) list[0] = "0";
  static const char* const kDefaults[] = {"certif.pfx", "S", "", "", "", "G", "", "", "", ""};
  for (int pos = 3; pos <= 12; ++pos) {
    auto& value = list[pos - 1];
    if (!value || value->empty()) value = kDefaults[pos - 3];
  }
  return list;
}

bool IsPartOf(const std::string& value, const std::string& pattern) {
  return !value.empty() && pattern.find(value) != std::string::npos;
}

std::string Position(const Settings& s, int n) {
  if (n < 1 || static_cast<size_t>(n) > s.params.positions.size() || !s.params.positions[n - 1])
    return "";
  return *s.params.positions[n - 1];
}

bool AsksUsage(const Settings& s) { return IsPartOf(Upper(Position(s, 1)), "/H|/?|AYUDA"); }

bool AsksVersion(const Settings& s) { return IsPartOf(Upper(Position(s, 1)), "/V|/VERSION"); }

std::string SourceType(const std::string& position12) {
  if (IsPartOf(position12, "Qq")) return "MYSQL";
  if (IsPartOf(position12, "Mm")) return "MSSQL";
  if (IsPartOf(position12, "Aa")) return "ACCESS";
  return "CSV";
}

void ApplyParameters(Settings& s) {
  s.params.mode = Position(s, 1) == "1" ? 1 : 0;
  s.params.server_type = s.params.mode == 1 ? "P" : "H";
  s.params.certificate = Trim(Position(s, 3));
  s.params.silent = IsPartOf(Trim(Position(s, 4)), "Ss");
  s.paths.input_folder = Trim(Position(s, 5));
  s.paths.output_folder = Trim(Position(s, 6));
  s.params.certificate_password = Trim(Position(s, 7));
  s.params.distinct_xml_names = true;
  s.params.source_type = SourceType(Trim(Position(s, 12)));
}

}  // namespace vexorec
