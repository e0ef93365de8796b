// SPDX-License-Identifier: Apache-2.0
// The parameter list: how the command line becomes the 14 positions, the
// letter-option rule, and the settings derived from the positions.
#ifndef VEXOREC_CORE_PARAMS_H_
#define VEXOREC_CORE_PARAMS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "core/settings.h"

namespace vexorec {

// Joins the first 14 arguments with nothing between them and removes every
// space character.
std::string JoinArguments(const std::vector<std::string>& args);

// Overwrites with '*', in place, every character of the arguments that
// makes up position 7 (the certificate password) of the joined list, so
// that the process's command line (ps, /proc/PID/cmdline) no longer shows
// it. `args` are the program's arguments without its name, in its own
// argument memory; copy them first, since the run reads its copy.
void MaskPasswordArgument(int count, char** args);

// The code units [first, second) of a Windows command line (the program's
// name, then the arguments as the C runtime splits them: blanks between
// arguments, quotes, backslashes before a quote, "" inside quotes) that
// hold position 7 of the joined list: from the first of its characters to
// the last, with any quotes and blanks between them. first == second when
// the list has no password. Windows keeps the command line apart from argv
// for other processes to read; overwriting this span masks it there as
// MaskPasswordArgument masks argv. Each unit is one character of the line
// (UTF-16, or the bytes of a single-byte code page widened).
std::pair<size_t, size_t> PasswordSpanInCommandLine(std::u16string_view line);

// Splits the joined list at every comma, fills it up to 14 positions and
// applies the defaults of the position table. An empty list gives 14 missing
// positions with position 1 "/H".
std::vector<std::optional<std::string>> SplitParameters(const std::string& joined);

// A letter option is set when the value is a non-empty part of the pattern.
bool IsPartOf(const std::string& value, const std::string& pattern);

// Position `n` (1-based) of the list, "" when missing.
std::string Position(const Settings& s, int n);

// True when position 1 asks for the usage text or, respectively, the version.
bool AsksUsage(const Settings& s);
bool AsksVersion(const Settings& s);

// "MYSQL", "MSSQL", "ACCESS" or "CSV" for position 12.
std::string SourceType(const std::string& position12);

// Sets mode, server_type, certificate, silent, the folders, the
// password, distinct_xml_names and source_type from positions. Position 8,
// the command, selects the operation (rec/operations.h).
void ApplyParameters(Settings& s);

}  // namespace vexorec

#endif  // VEXOREC_CORE_PARAMS_H_
