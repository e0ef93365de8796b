// SPDX-License-Identifier: Apache-2.0
#include "input/ini_file.h"

#include <set>
#include <vector>

#include "base/text.h"

namespace vexorec {

namespace {

// Parses profile text in one pass and answers lookups from a single map. The constructor splits
// the content into lines, trims each one and stores values under the lower-cased section, a
// newline and the lower-cased key. Get builds its lookup key the same way, and GetOr adds a
// fallback on top of it. A parsed name cannot contain the newline, since lines are split on it, so
// section and key cannot run together.
std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::vector<std::string> Lines(const std::string& content) {
  std::vector<std::string> lines;
  std::string line;
  // Content shorter than three bytes compares as different, so the scan then starts at 0.
  size_t i = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (; i < content.size(); ++i) {
    char c = content[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // Keeps a last line that has no line end; after a final line end this adds an empty line, which
  // the constructor skips.
  lines.push_back(line);
  return lines;
}

}  // namespace

IniFile::IniFile(const std::string& content) {
  std::set<std::string> sections_seen;
  std::string section;
  bool reading = false;  // Inside the first section of its name.
  for (const std::string& raw : Lines(content)) {
    std::string line = TrimSpacesAndTabs(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // Without a ']' the rest of the line is taken as the name.
      size_t close = line.find(']');
      section = Lower(TrimSpacesAndTabs(
          line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      // A repeated name makes insert report false, which mutes its keys until another new section
      // opens.
      reading = sections_seen.insert(section).second;
      continue;
    }
    size_t eq = line.find('=');
    if (!reading || eq == std::string::npos) continue;
    std::string key = Lower(TrimSpacesAndTabs(line.substr(0, eq)));
    std::string value = Unquote(TrimSpacesAndTabs(line.substr(eq + 1)));
    // The cut comes after unquoting, so the quotes do not count towards the limit.
    if (value.size() > kMaxValue) value.resize(kMaxValue);
    values_.emplace(section + "\n" + key, value);  // The first one wins.
  }
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
  auto it = values_.find(Lower(section) + "\n" + Lower(key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string IniFile::GetOr(const std::string& section, const std::string& key,
                           const std::string& fallback) const {
  std::optional<std::string> value = Get(section, key);
  return value && !value->empty() ? *value : fallback;
}

}  // namespace vexorec
