// SPDX-License-Identifier: Apache-2.0
#include "run/error_log.h"

#include <unistd.h>

#include <cstdint>
#include <typeinfo>

#include "base/fatal_signals.h"
#include "base/stack_trace.h"
#include "base/text.h"
#include "core/exit_cleanup.h"

namespace vexorec {

// RaiseRuntimeError sets this when it settles an error with kDefault and never clears it, so code
// that tests it has to clear it before the operation it watches.
bool lock_error_settled = false;

namespace {

// Not owned, and null until SetErrorLogRun. Without a run, Report uses DefaultEnv, English texts
// and no version banner. The run must outlive its stay here, since a handler may read it at any
// moment.
RunContext* g_run = nullptr;

constexpr const char* kToolkitVersion = "OOHG Ver. 2019.02.27";
// Opens each entry and is also the landmark by which MergeErrorLog finds the newest one. If it
// changed, logs already on disk would no longer be recognised and would get a second header above
// their old text.
constexpr const char* kEntryMarker = "<HR>\r\n<p class=\"updated\">";

// LabelSet fills this by position, so a new or moved field needs the same change in both language
// sets.
struct Labels {
  const char* title;
  const char* application;
  const char* date;
  const char* time;
  const char* toolkit;
  const char* alias;
  const char* computer;
  const char* user;
  const char* error;
  const char* called_from;
  const char* caption;
  const char* severe;
  const char* mild;
};

const Labels& LabelSet(bool spanish) {
  static const Labels english = {
      "ooHG Errors Log", "Application: ",   "Date: ",      "Time: ",  "Version: ",
      "Alias in use: ",  "Computer Name: ", "User Name: ", "Error: ", "Called from ",
      "Program Error",   "Error",           "Warning"};
  // Accented letters are single bytes (F3), not UTF-8. A hex escape takes in every hex digit after
  // it, so a label where such a digit follows must split its literal; here "n" ends the escape.
  static const Labels spanish_set = {"Registro de Errores de ooHG",
                                     "Aplicaci\xF3n: ",
                                     "Fecha: ",
                                     "Hora: ",
                                     "Versi\xF3n Compilador: ",
                                     "Alias en uso: ",
                                     "Nombre de Equipo: ",
                                     "Nombre de Usuario: ",
                                     "Error: ",
                                     "Llamada desde ",
                                     "Error de Programa",
                                     "Error",
                                     "Advertencia"};
  return spanish ? spanish_set : english;
}

// Trimming comes before the tag, so a label with no value, such as the alias, ends right after its
// colon.
std::string LogLine(const std::string& s) { return TrimTrailingSpaces(s) + "<br>\r\n"; }

// Leaves BODY and HTML open because entries are put in after it. It must not contain kEntryMarker,
// or the next entry would be inserted inside the header.
std::string FixedHeader(bool spanish) {
  const char* title = LabelSet(spanish).title;
  return std::string("<HTML><HEAD><TITLE>") + title + "</TITLE></HEAD>\r\n" +
         "<style> body{ font-family: sans-serif;background-color: #ffffff;font-size: "
         "75%;color: #000000;}h1{font-family: sans-serif;font-size: 150%;color: "
         "#0000cc;font-weight: bold;background-color: #f0f0f0;}.updated{font-family: "
         "sans-serif;color: #cc0000;font-size: 110%;}.normaltext{font-family: "
         "sans-serif;font-size: 100%;color: #000000;font-weight: normal;text-transform: "
         "none;text-decoration: none;}</style>" +
         "<BODY>\r\n" + "<H1 Align=Center>" + title + "</H1><br>\r\n";
}

// The routine name without namespace and parameter list.
std::string RoutineName(std::string name) {
  // Removed before the search for "(", which would otherwise stop at this one.
  // "vexorec::(anonymous namespace)::OnFatalSignal(int)" loses this part, then "(int)", then
  // "vexorec::", and ends as "OnFatalSignal".
  const std::string anonymous = "(anonymous namespace)::";
  for (size_t at; (at = name.find(anonymous)) != std::string::npos;)
    name.erase(at, anonymous.size());
  size_t paren = name.find('(');
  if (paren != std::string::npos && paren > 0) name.resize(paren);
  const std::string ns = "vexorec::";
  if (name.rfind(ns, 0) == 0) name = name.substr(ns.size());
  return name.empty() ? "???" : name;
}

// The "Called from" lines of a trace taken by a handler entry point.
std::vector<std::string> CallStack(const StackTrace& trace, bool spanish) {
  std::vector<std::string> lines;
  for (const StackFrame& frame : trace.ErrorFrames()) {
    std::string line = std::string(LabelSet(spanish).called_from) + RoutineName(frame.name) + " (" +
                       std::to_string(frame.line) + ")";
    if (!frame.file.empty()) line += " in " + frame.file;
    lines.push_back(line);
  }
  return lines;
}

// The common end of every reported error: it collects the facts, writes the log, shows the box and
// leaves with status 1. The log comes before the box, so a process killed while the box is up has
// already tried to write its entry.
[[noreturn]] void Report(const ErrorRecord& record, const StackTrace& trace) {
  Env* env = g_run ? g_run->env : DefaultEnv();
  bool spanish = g_run && g_run->s.spanish;
  std::optional<std::string> banner;
  if (g_run && !g_run->s.version.empty()) banner = g_run->s.version;
  ErrorLogFacts facts;
  facts.program_path = env->ExecutablePath();
  facts.version_banner = banner;
  facts.now = env->Now();
  facts.computer = env->HostName();
  facts.user = env->UserName();
  facts.message = ComposeErrorMessage(record, spanish);
  facts.stack = CallStack(trace, spanish);
  facts.spanish = spanish;
  RunExitCleanup();
  const ErrorLogPlace place =
      WriteErrorLog(env, env->CurrentDir() + "/", BuildLogEntry(facts), spanish);
  std::string caption = LabelSet(spanish).caption;
  if (banner) caption += " " + *banner;
  std::string text = ScreenText(facts.message, facts.stack);
  // Only a diverted log is told on screen; a log that merely failed to be written adds nothing to
  // the text.
  if (place.diverted) text += DivertedLogLine(place, spanish);
  if (g_run) {
    g_run->report.Stop(text, caption);
  } else {
    env->ShowBox(BoxKind::kStop, caption, text);
  }
  // _exit runs no atexit handlers and no static destructors, so cleanup that must still happen has
  // to go through this call.
  RunExitCleanup();
  _exit(1);
}

// The handler's entry points take the trace first thing and are never
// inlined, so that frame 0 of the trace is the entry point itself.
[[gnu::noinline]] void OnTerminate() {
  const StackTrace trace;
  ErrorRecord record;
  record.subsystem = "VEXOREC";
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const RuntimeError& e) {
      record = e.record();
    } catch (const std::exception& e) {
      record.description = e.what();
    } catch (...) {
      record.description = "Unknown exception";
    }
  } else {
    record.description = "Unexpected termination";
  }
  Report(record, trace);
}

// The names glibc gives the fatal signals (the same on every platform).
const char* SignalName(int signo) {
  switch (signo) {
    case 11:
      return "Segmentation fault";
    case 8:
      return "Floating point exception";
    case 7:
      return "Bus error";
    case 4:
      return "Illegal instruction";
    case 6:
      return "Aborted";
  }
  // The number is not lost for other signals: OnFatalSignal keeps it as the subcode.
  return "Unknown signal";
}

// Signal 11 is reported as "SIGNAL/11  Segmentation fault". Report does not return, so the
// faulting instruction is never resumed.
[[gnu::noinline]] void OnFatalSignal(int signo) {
  const StackTrace trace;
  ErrorRecord record;
  record.subsystem = "SIGNAL";
  record.subcode = signo;
  record.description = SignalName(signo);
  Report(record, trace);
}

}  // namespace

// The text is composed once here because what() may not throw and returns a pointer into this
// object. It is in English; Report composes its own from the record in the run's language.
RuntimeError::RuntimeError(ErrorRecord record) : record_(std::move(record)) {
  what_ = ComposeErrorMessage(record_, false);
}

const char* RuntimeError::what() const noexcept { return what_.c_str(); }

// A code alone settles nothing: the raiser must also have allowed the remedy. Code 5 without
// cansubstitute is reported, and code 21 takes the default only with oscode 32, while 40 takes it
// with any.
ErrorAction DecideError(const ErrorRecord& r) {
  if (r.gencode == 5 && r.cansubstitute) return ErrorAction::kSubstituteZero;
  if (r.gencode == 41 && r.canretry) return ErrorAction::kRetry;
  if (r.gencode == 21 && r.oscode == 32 && r.candefault) return ErrorAction::kDefault;
  if (r.gencode == 40 && r.candefault) return ErrorAction::kDefault;
  return ErrorAction::kReport;
}

double DivideOrZero(double a, double b) {
  if (b != 0) return a / b;
  ErrorRecord record;
  record.gencode = 5;
  record.subsystem = "BASE";
  record.subcode = 1340;
  record.description = "Zero divisor";
  record.operation = "/";
  // Without this flag DecideError would choose kReport and the process would end; with it
  // RaiseRuntimeError returns and the quotient is 0. A divisor of -0.0 takes this path too.
  record.cansubstitute = true;
  RaiseRuntimeError(record);
  return 0;
}

// Subsystem BASE, subcode 1340 and operation "/" with severity 2 give "Error BASE/1340  Zero
// divisor: /" in English. A file name takes the place of the operation, and a nonzero oscode of 32
// would add " (DOS Error 32)", with the severe word at any severity.
std::string ComposeErrorMessage(const ErrorRecord& r, bool spanish) {
  const Labels& labels = LabelSet(spanish);
  const char* word = r.severity > 1 ? labels.severe : labels.mild;
  std::string message = std::string(word) + " " + (r.subsystem ? *r.subsystem : "???");
  message += r.subcode ? "/" + std::to_string(*r.subcode) : "/???";
  if (r.description) message += "  " + *r.description;
  if (!r.filename.empty()) {
    message += ": " + r.filename;
  } else if (!r.operation.empty()) {
    message += ": " + r.operation;
  }
  if (r.oscode != 0) {
    message += std::string(" (DOS ") + labels.severe + " " + std::to_string(r.oscode) + ")";
  }
  return message;
}

std::string BuildLogEntry(const ErrorLogFacts& f) {
  const Labels& labels = LabelSet(f.spanish);
  std::string entry = kEntryMarker;
  entry += LogLine(labels.application + f.program_path);
  // This label is the same in both languages, and the line is left out when there is no banner.
  if (f.version_banner) entry += LogLine("Version: " + *f.version_banner);
  entry += LogLine(labels.date + FormatDmy(f.now) + "  " + labels.time + FormatHms(f.now));
  entry += LogLine(std::string(labels.toolkit) + kToolkitVersion);
  entry += LogLine(labels.alias);
  entry += LogLine(labels.computer + f.computer);
  entry += LogLine(labels.user + f.user);
  entry += LogLine(labels.error + f.message);
  entry += "</p>";
  for (const auto& line : f.stack) entry += LogLine(line);
  return entry;
}

// Newest first: a log of header and E1 becomes header, E2, E1. Text without a marker, empty or
// not, is kept below a new header and the entry.
std::string MergeErrorLog(const std::string& old_log, const std::string& entry, bool spanish) {
  size_t marker = old_log.find(kEntryMarker);
  if (marker == std::string::npos) return FixedHeader(spanish) + entry + old_log;
  return old_log.substr(0, marker) + entry + old_log.substr(marker);
}

std::string ScreenText(const std::string& message, const std::vector<std::string>& stack) {
  std::string text = std::string(kToolkitVersion) + "\r\n" + message + "\r\n";
  for (const auto& line : stack) text += line + "\r\n";
  return text;
}

namespace {

constexpr char kLogName[] = "ErrorLog.htm";
// The log, like every file a run keeps, is the user's alone.
constexpr int kLogMode = 0600;

// Only kUnusable sends the entry to the private folder; after kFailed WriteErrorLog gives up.
enum class LogWrite { kWritten, kUnusable, kFailed };

// Adds the entry to the log at `path`. kUnusable, touching nothing, when
// something is at the name that is not the user's own log to add to
// (anything that could not be read as the user's own: only a missing file
// is made anew); kFailed when the new log could not be written.
LogWrite AddToLog(Env* env, const std::string& path, const std::string& entry, bool spanish) {
  std::string old_log;
  bool planted = false;
  if (!env->ReadOwnFile(path, &old_log, &planted, kErrorLogLimit)) {
    // The error code belongs to the read just made, so no other file call may come between. 2 is
    // the missing file, the one failure that lets a new log be started.
    if (planted || env->LastFileError() != 2) return LogWrite::kUnusable;
    old_log.clear();
  }
  return env->WriteFile(path, MergeErrorLog(old_log, entry, spanish), kLogMode) ? LogWrite::kWritten
                                                                                : LogWrite::kFailed;
}

}  // namespace

// `folder` must end with a separator. The result has four forms: a path alone means written in
// place, no path means the write failed, diverted with a path means written in the private folder,
// and diverted without one means written nowhere.
ErrorLogPlace WriteErrorLog(Env* env, const std::string& folder, const std::string& entry,
                            bool spanish) {
  ErrorLogPlace place;
  place.path = folder + kLogName;
  const LogWrite written = AddToLog(env, place.path, entry, spanish);
  if (written == LogWrite::kWritten) return place;
  // A log that cannot be written goes unwritten, as it always has; only
  // one that is not the user's to write is written elsewhere.
  place.path.clear();
  if (written == LogWrite::kFailed) return place;
  place.diverted = true;
  if (const std::string private_folder = env->PrivateFolder();
      !private_folder.empty() &&
      AddToLog(env, private_folder + kLogName, entry, spanish) == LogWrite::kWritten) {
    place.path = private_folder + kLogName;
  }
  return place;
}

// Meaningful only for a diverted place. It ends in CR LF like the lines of ScreenText, after which
// Report appends it.
std::string DivertedLogLine(const ErrorLogPlace& place, bool spanish) {
  if (place.path.empty()) {
    return spanish ? "ErrorLog.htm no es del usuario: el registro no se pudo escribir\r\n"
                   : "ErrorLog.htm is not the user's own: the log could not be written\r\n";
  }
  return (spanish ? "ErrorLog.htm no es del usuario: registro escrito en "
                  : "ErrorLog.htm is not the user's own: log written to ") +
         place.path + "\r\n";
}

// Uncaught exceptions and fatal signals both end in Report. Since OnTerminate leaves through
// _exit, the abort that normally follows terminate does not raise a second report.
void InstallErrorHandler() {
  std::set_terminate(OnTerminate);
  InstallFatalSignalHandler(OnFatalSignal);
}

void SetErrorLogRun(RunContext* run) { g_run = run; }

// Returns only when the error has a remedy, which the caller then applies itself: use zero, retry
// or take the default. For kReport the process ends here. Kept out of line so that the trace
// starts at this routine.
[[gnu::noinline]] ErrorAction RaiseRuntimeError(const ErrorRecord& record) {
  ErrorAction action = DecideError(record);
  if (action == ErrorAction::kDefault) lock_error_settled = true;
  if (action == ErrorAction::kReport) {
    const StackTrace trace;
    Report(record, trace);
  }
  return action;
}

// "divzero" returns normally, since the zero is substituted. Any name other than the two tested
// first reaches the throw, which ends in OnTerminate if nobody catches it.
void RaiseSelfTestError(RunContext& run, const std::string& what) {
  if (what == "divzero") {
    DivideOrZero(1, 0);
    return;
  }
  if (what == "segv") {
    // A store to an address nothing is mapped at: a real fault, raised in
    // this routine (the address is read at run time so that the compiler
    // keeps the store as written).
    static volatile std::uintptr_t unmapped = 16;
    *reinterpret_cast<volatile int*>(unmapped) = 1;
    return;
  }
  // Report reads the language from the run given to SetErrorLogRun, so this shows only if that is
  // the same run.
  if (what == "spanish-throw") run.s.spanish = true;
  ErrorRecord record;
  record.subsystem = "BASE";
  record.subcode = 1132;
  record.description = "Bound error <array> & index";
  record.operation = "array access";
  throw RuntimeError(record);
}

}  // namespace vexorec
