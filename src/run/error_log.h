// SPDX-License-Identifier: Apache-2.0
// The handler of unexpected runtime errors: uncaught exceptions and fatal
// signals are written to ErrorLog.htm in the working folder (newest entry
// first; in the user's private folder when the working folder's is not the
// user's own, see WriteErrorLog), shown in a stop box whatever the silent
// flag, and end the process with exit status 1.
#ifndef VEXOREC_RUN_ERROR_LOG_H_
#define VEXOREC_RUN_ERROR_LOG_H_

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "core/settings.h"

namespace vexorec {

// A runtime error as the handler judges it.
struct ErrorRecord {
  int severity = 2;  // 0 no matter, 1 warning, 2 error, 3 catastrophic.
  int gencode = 0;   // 5 division by zero, 21 open, 40 append lock, 41 lock.
  std::optional<std::string> subsystem;
  std::optional<long> subcode;
  std::optional<std::string> description;
  std::string filename;
  std::string operation;
  int oscode = 0;
  bool canretry = false;
  bool cansubstitute = false;
  bool candefault = false;
};

// An error raised on purpose by the run's own code; it carries its record.
class RuntimeError : public std::exception {
 public:
  explicit RuntimeError(ErrorRecord record);
  const char* what() const noexcept override;
  const ErrorRecord& record() const { return record_; }

 private:
  ErrorRecord record_;
  std::string what_;
};

enum class ErrorAction { kSubstituteZero, kRetry, kDefault, kReport };

// The settle-quietly rules; kReport for everything they do not settle.
ErrorAction DecideError(const ErrorRecord& record);

// Set when a sharing or lock failure was settled quietly.
extern bool lock_error_settled;

// Divides, treating division by zero as a settled runtime error (0).
double DivideOrZero(double a, double b);

// Composes the one-line message of a record.
std::string ComposeErrorMessage(const ErrorRecord& record, bool spanish);

// What the log entry needs besides the message.
struct ErrorLogFacts {
  std::string program_path;
  std::optional<std::string> version_banner;
  DateTime now;
  std::string computer;
  std::string user;
  std::string message;
  std::vector<std::string> stack;  // "Called from NAME (LINE) in FILE".
  bool spanish = false;
};

// One entry: marker, labelled lines, "</p>" and the call stack lines.
std::string BuildLogEntry(const ErrorLogFacts& facts);
// The new file: the header of `old_log` (or the fixed header when it holds
// no entry), the new entry, then the older content.
std::string MergeErrorLog(const std::string& old_log, const std::string& entry, bool spanish);
// The screen text of the stop box.
std::string ScreenText(const std::string& message, const std::vector<std::string>& stack);

// Where WriteErrorLog put the entry.
struct ErrorLogPlace {
  std::string path;       // the file written; "" when none could be
  bool diverted = false;  // the working folder's log was left alone
};

// Adds `entry` to "ErrorLog.htm" in `folder` (MergeErrorLog). The old log
// is read back only when it is the user's own regular file, not a link
// (Env::ReadOwnFile), no longer than kErrorLogLimit; a missing one counts
// as empty. The new log replaces it as a secret file (Env::WriteFile, mode
// 0600: exclusive temporary file and rename, never through a link). A file
// at that name that the user's runs cannot take as their own (another
// user's, a link, open to others for writing, too long) is left alone, and
// the entry goes to "ErrorLog.htm" in the user's private folder instead
// (diverted; path "" when there is none or it cannot be written either).
// A log that simply cannot be written (a read-only folder) is left
// unwritten, path "", not diverted.
ErrorLogPlace WriteErrorLog(Env* env, const std::string& folder, const std::string& entry,
                            bool spanish);

// The line the stop box adds when the log was diverted: "ErrorLog.htm is
// not the user's own: log written to " + the path (Spanish: "ErrorLog.htm
// no es del usuario: registro escrito en "), or that it could not be.
std::string DivertedLogLine(const ErrorLogPlace& place, bool spanish);

// Installs the handler (terminate handler and fatal-signal handlers).
void InstallErrorHandler();

// The run whose banner, language and Env the handler uses; nullptr before
// RunVexorec creates it and after the run ends.
void SetErrorLogRun(RunContext* run);

// Reports the record through the handler; only returns when a rule settles
// it (returning the action taken).
ErrorAction RaiseRuntimeError(const ErrorRecord& record);

// The test hook of the real binary: "throw", "segv", "divzero" and
// "spanish-throw" fail on purpose.
void RaiseSelfTestError(RunContext& run, const std::string& what);

}  // namespace vexorec

#endif  // VEXOREC_RUN_ERROR_LOG_H_
