// SPDX-License-Identifier: Apache-2.0
#include "rec/position_check.h"

#include "core/output_files.h"
#include "core/params.h"

namespace vexorec {

// Checks single parameter values and turns a refusal into one message shared by the warning box
// and the error line. EnumeratedPosition ends in RefusePosition when no candidate matches, while
// the digit checks only answer true or false and leave the refusal to their caller.
bool RefusePosition(RunContext& run, int position, const std::string& value,
                    const std::string& rule) {
  const std::string where = "POSICION " + std::to_string(position) + " INVALIDA";
  run.report.Warn(where + ": \"" + value + "\"\r\n" + rule, run.s.version);
  run.report.ErrorLine(where + ". " + rule);
  return false;
}

std::optional<std::string> EnumeratedPosition(RunContext& run, int position,
                                              const std::string& value, const char* what,
                                              std::initializer_list<const char*> allowed,
                                              const char* fallback) {
  const std::string upper = Upper(Trim(value));
  // The fallback is returned as given, neither upper-cased nor looked up in `allowed`.
  if (upper.empty()) return fallback;
  std::string rule = std::string(what) + ": ";
  for (const char* candidate : allowed) {
    // Only the value was upper-cased, so entries of `allowed` must be in upper case to match.
    if (upper == candidate) return upper;
    // A trailing space means no candidate was added yet: "A" and "D" give "<what>: A/D".
    if (rule.back() != ' ') rule += '/';
    rule += candidate;
  }
  RefusePosition(run, position, value, rule);
  return std::nullopt;
}

bool IsNumber(const std::string& text) {
  // The search also finds nothing in an empty text, hence the separate test.
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsCompactDate(const std::string& text) { return text.size() == 8 && IsNumber(text); }

}  // namespace vexorec
