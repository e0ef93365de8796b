// SPDX-License-Identifier: Apache-2.0
// The small file routines every operation uses to leave its outcome: the
// values of result and error lines (the lines themselves go through the
// run's reporter, core/reporter.h), deletion with reporting, whole-file
// writes and reads, and the text helpers used in requests and settings.
#ifndef VEXOREC_CORE_OUTPUT_FILES_H_
#define VEXOREC_CORE_OUTPUT_FILES_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/settings.h"

namespace vexorec {

// The mode a file of lines is created with: the result and error files may
// carry a waybill's data, so they are the user's only, as every file the
// lines routines create.
inline constexpr int kLinesFileMode = 0600;

// Appends `text` and CR LF to the file (created with kLinesFileMode when it
// cannot be opened; a symlink at its name is followed only inside its
// folder, see Env::AppendFile). The line reaches the disk whole or not at
// all; false when it could not be written.
bool AppendLine(Env* env, const std::string& file, const std::string& text);

// A value as it may go into a line of an output file: CR and LF become a
// blank, so a value (a text from an answer) can never add lines. Table and
// lookup files use it and keep commas: their code comes first and the
// description last.
std::string LineValue(std::string_view value);

// A value as it may go into one field of a comma-separated result line
// (vexocae.csv): LineValue, and a comma becomes ';', so that a value can
// never add fields and every field stays at its position.
std::string FieldValue(std::string_view value);

// The result line of `fields`: each through FieldValue, joined by commas.
std::string ResultLine(std::initializer_list<std::string_view> fields);

// Deletes a file. True when it is absent afterwards; on failure shows the
// warning box (in every mode), writes the error line and returns false.
bool DeleteOrReport(RunContext& run, const std::string& file);

// `what` + " DEMASIADO GRANDE (MAS DE " + the bound in MB + " MB)": the
// error line of a file longer than its bound (base/read_limits.h).
std::string TooLargeText(const std::string& what, size_t max_bytes);

// "YYYYMMDD" -> "YYYY-MM-DD", piece by piece, no check ("" gives "--").
std::string IsoDate(const std::string& text);

// Replaces a file with the content followed by one byte 0x1A, in one atomic
// write (Env::WriteFileParts). `mode` and `sync` as in Env::WriteFile (0600
// for secrets).
bool WriteWhole(Env* env, const std::string& file, const std::string& content, int mode = 0644,
                Sync sync = Sync::kNone);

// Reads a file whole, without one trailing 0x1A byte. A missing file reads
// as "" (and returns false).
bool ReadWhole(Env* env, const std::string& file, std::string* content);

}  // namespace vexorec

#endif  // VEXOREC_CORE_OUTPUT_FILES_H_
