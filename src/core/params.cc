// SPDX-License-Identifier: Apache-2.0
#include "core/params.h"

#include <algorithm>

#include "base/command_line.h"

namespace vexorec {

namespace {

// Turns the program's arguments into the position list and the settings drawn from it.
// JoinArguments makes one string, SplitParameters cuts it at the commas, and ApplyParameters reads
// the result through Position, so s.params.positions must be filled before it runs. The two
// password routines find position 7 by counting commas over the same first 14 arguments, and must
// stay in step with JoinArguments.
constexpr int kPositions = 14;
constexpr int kPasswordPosition = 7;

}  // namespace

std::string JoinArguments(const std::vector<std::string>& args) {
  std::string joined;
  for (size_t i = 0; i < args.size() && i < kPositions; ++i) joined += args[i];
  std::erase(joined, ' ');
  return joined;
}

void MaskPasswordArgument(int count, char** args) {
  // Carried from one argument to the next, since the end of an argument separates nothing in the
  // joined list.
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
  // Starts as a reversed span that min and max then widen; if it is still reversed at the end,
  // position 7 held no character.
  size_t first = line.size(), end = 0;
  WalkWindowsArguments(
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
    // Without a further comma the count is npos minus start, which substr cuts down to the rest of
    // the text.
    list.emplace_back(joined.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (list.size() < kPositions) list.resize(kPositions);
  if (!list[0]) list[0] = "0";
  static const char* const kDefaults[] = {"certif.pfx", "S", "", "", "", "G", "", "", "", ""};
  // Index pos - 3 pairs each position with its default: position 8 takes kDefaults[5], "G".
  // Positions 2 and 13 get none.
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

// A fragment is enough, so "A" asks for usage. "/" is in the version pattern too, so a caller that
// wants one answer must test usage first.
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
  // An empty position 4 has become "S" in SplitParameters, so silent is the default.
  s.params.silent = IsPartOf(Trim(Position(s, 4)), "Ss");
  s.paths.input_folder = Trim(Position(s, 5));
  s.paths.output_folder = Trim(Position(s, 6));
  s.params.certificate_password = Trim(Position(s, 7));
  s.params.distinct_xml_names = true;
  s.params.source_type = SourceType(Trim(Position(s, 12)));
}

}  // namespace vexorec
