// SPDX-License-Identifier: Apache-2.0
// ReadDelimitedFile: the reader of the system's comma-separated files.
//
// The format, with its quirks kept because the ERPs that write these files
// rely on them:
// - A record ends with the pair CR LF, the pair LF CR or a lone LF (files
//   written on Linux). A lone CR does not end a record; it stays in the
//   record's text.
// - The number of records is the number of line ends in the whole file,
//   counted without regard to double quotes (after a pair the count goes
//   on behind its second byte). Text after the last line end is not read.
// - A record's line runs up to the first line end that is not inside a
//   double-quoted section (every '"' switches in and out), so quotes may
//   hold line ends; a line read at the end of the file is empty. Because
//   the count ignores quotes, a line end inside quotes makes the last record an
//   extra one with a single empty field.
// - Every '"' is removed from the line, then the line is split at every
//   comma: n commas give n + 1 fields, an empty line one empty field.
//   Values are kept as they are, blanks included.
// - A line holds at most 4096 bytes in the files the ERPs write; a longer
//   line is read whole all the same (it is not cut into pieces that would
//   pass for records of their own), and the callers' field counts judge it.
#ifndef VEXOREC_INPUT_CSV_FILE_H_
#define VEXOREC_INPUT_CSV_FILE_H_

#include <string>
#include <vector>

#include "base/env.h"
#include "core/settings.h"

namespace vexorec {

// The records of a file's bytes, by the rules above.
std::vector<InputRecord> ParseDelimited(const std::string& bytes);

// The records of the file, read through the Env; the empty list when the
// file holds no complete line or cannot be read.
std::vector<InputRecord> ReadDelimitedFile(Env* env, const std::string& file);

}  // namespace vexorec

#endif  // VEXOREC_INPUT_CSV_FILE_H_
