// SPDX-License-Identifier: Apache-2.0
// Checks of parameter-list positions whose values a service field
// restricts, made before anything is sent. A refused value is told with a
// warning box (in every mode) and an error line that name the position and
// what it admits.
#ifndef VEXOREC_REC_POSITION_CHECK_H_
#define VEXOREC_REC_POSITION_CHECK_H_

#include <initializer_list>
#include <optional>
#include <string>

#include "core/settings.h"

namespace vexorec {

// Refuses position `position` holding `value`: box "POSICION <n> INVALIDA:
// \"<value>\"\r\n<rule>", error line "POSICION <n> INVALIDA. <rule>".
// Always returns false.
bool RefusePosition(RunContext& run, int position, const std::string& value,
                    const std::string& rule);

// The value of an enumerated position, upper-cased; `fallback` when it is
// empty. A value outside `allowed` is refused with the rule "<what>:
// A/B/C" and gives nullopt.
std::optional<std::string> EnumeratedPosition(RunContext& run, int position,
                                              const std::string& value, const char* what,
                                              std::initializer_list<const char*> allowed,
                                              const char* fallback);

// True when `text` is one or more digits and nothing else.
bool IsNumber(const std::string& text);

// True when `text` is exactly eight digits (a date written YYYYMMDD).
bool IsCompactDate(const std::string& text);

}  // namespace vexorec

#endif  // VEXOREC_REC_POSITION_CHECK_H_
