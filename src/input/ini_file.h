// SPDX-License-Identifier: Apache-2.0
// Profile (INI) files read with the semantics of the Windows profile API,
// which the ERPs' own set-up tools write:
// - "[name]" lines open a section; "key=value" lines belong to the last
//   section opened; a line without "=" and lines starting with ';' are
//   ignored, and so are lines before the first section.
// - Section and key names are matched without regard to case (ASCII), and
//   blanks and tabs around names and values are dropped.
// - A value enclosed in a pair of double quotes, or of single quotes, loses
//   that pair.
// - The first section of a name and, inside it, the first key of a name
//   win; later repeats are ignored.
// - A value is at most 1023 characters; the rest is cut off.
// - CR LF, LF and CR all end a line; a UTF-8 byte-order mark is skipped.
#ifndef VEXOREC_INPUT_INI_FILE_H_
#define VEXOREC_INPUT_INI_FILE_H_

#include <map>
#include <optional>
#include <string>

namespace vexorec {

class IniFile {
 public:
  // Longest value kept, as the profile API's 1024-byte buffer allows.
  static constexpr size_t kMaxValue = 1023;

  // Parses the content of a profile file.
  explicit IniFile(const std::string& content);

  // The value of `key` in `section`; nullopt when the key is missing.
  std::optional<std::string> Get(const std::string& section, const std::string& key) const;

  // The value, or `fallback` when the key is missing or its value is empty.
  std::string GetOr(const std::string& section, const std::string& key,
                    const std::string& fallback) const;

 private:
  // Lower-cased "section\nkey" -> value.
  std::map<std::string, std::string> values_;
};

}  // namespace vexorec

#endif  // VEXOREC_INPUT_INI_FILE_H_
