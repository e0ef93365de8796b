// The small file routines every operation uses to leave its outcome: result
// and error lines, deletion with reporting, whole-file writes and reads, and
// the text helpers used in requests and settings.
#ifndef VEXOREC_CORE_OUTPUT_FILES_H_
#define VEXOREC_CORE_OUTPUT_FILES_H_

#include <string>

#include "core/settings.h"

namespace vexorec {

// Appends `text` and CR LF to the file (created when it cannot be opened).
// A line that cannot be written is lost silently. Always returns true.
bool AppendLine(Env* env, const std::string& file, const std::string& text);

// Appends one line to the run's error file (vexoerro.txt).
void WriteErrorLine(RunContext& run, const std::string& text);

// Deletes a file. True when it is absent afterwards; on failure shows the
// warning box (in every mode), writes the error line and returns false.
bool DeleteOrReport(RunContext& run, const std::string& file);

// Upper-case English text of a DOS error number; "ERROR INDETERMINADO" for a
// number outside the list.
std::string ErrorText(int number);

// "YYYYMMDD" -> "YYYY-MM-DD", piece by piece, no check ("" gives "--").
std::string IsoDate(const std::string& text);

// Everything up to and including the last '\', '/' or ':' of a path.
std::string FolderOf(const std::string& path);

// Writes a file whole: the content followed by one byte 0x1A. `mode` as in
// Env::WriteFile (0600 for secrets).
bool WriteWhole(Env* env, const std::string& file, const std::string& content, int mode = 0644);

// Reads a file whole, without one trailing 0x1A byte. A missing file reads
// as "" (and returns false).
bool ReadWhole(Env* env, const std::string& file, std::string* content);

}  // namespace vexorec

#endif  // VEXOREC_CORE_OUTPUT_FILES_H_
