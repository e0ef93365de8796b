#include "run/error_log.h"

#ifdef _WIN32
#include <windows.h>
#undef DeleteFile  // Env::DeleteFile, not the Windows macro.
// dbghelp.h after windows.h.
#include <cxxabi.h>
#include <dbghelp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <vector>
#else
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <boost/stacktrace.hpp>
#endif
#include <csignal>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "core/exit_cleanup.h"

namespace vexorec {

bool lock_error_settled = false;

namespace {

RunContext* g_run = nullptr;

constexpr const char* kToolkitVersion = "OOHG Ver. 2019.02.27";
constexpr const char* kEntryMarker = "<HR>\r\n<p class=\"updated\">";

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

std::string RTrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string LogLine(const std::string& s) { return RTrim(s) + "<br>\r\n"; }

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
  const std::string anonymous = "(anonymous namespace)::";
  for (size_t at; (at = name.find(anonymous)) != std::string::npos;)
    name.erase(at, anonymous.size());
  size_t paren = name.find('(');
  if (paren != std::string::npos && paren > 0) name.resize(paren);
  const std::string ns = "vexorec::";
  if (name.rfind(ns, 0) == 0) name = name.substr(ns.size());
  return name.empty() ? "???" : name;
}

#ifdef _WIN32
// The call stack of the running thread, as addresses; frame 0 is the
// routine that takes it.
class Trace {
 public:
  [[gnu::noinline]] Trace() { count_ = CaptureStackBackTrace(1, kMaxFrames, frames_, nullptr); }
  size_t size() const { return count_; }
  void* operator[](size_t i) const { return frames_[i]; }

 private:
  static constexpr int kMaxFrames = 62;
  void* frames_[kMaxFrames] = {};
  size_t count_ = 0;
};

bool InOwnProgram(const void* address) {
  HMODULE module = nullptr;
  return GetModuleHandleExA(
             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
             static_cast<const char*>(address), &module) &&
         module == GetModuleHandleA(nullptr);
}

// The functions of the program's own COFF symbol table, by address. A
// MinGW build keeps it (its debug information is DWARF, which dbghelp
// cannot read), so it names the program's own routines wherever it runs.
class CoffSymbols {
 public:
  static const CoffSymbols& Get() {
    static const CoffSymbols symbols;
    return symbols;
  }

  // The mangled name of the function that holds `address`; "" when none.
  std::string NameAt(const void* address) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    auto next = std::upper_bound(
        functions_.begin(), functions_.end(), at,
        [](uintptr_t a, const std::pair<uintptr_t, std::string>& f) { return a < f.first; });
    if (next == functions_.begin()) return "";
    return std::prev(next)->second;
  }

 private:
  CoffSymbols() {
    Env* env = DefaultEnv();
    std::string image;
    if (env->ReadFile(env->ExecutablePath(), &image)) {
      Read(image, reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)));
    }
  }

  void Read(const std::string& image, uintptr_t base) {
    if (image.size() < sizeof(IMAGE_DOS_HEADER)) return;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof dos);
    const size_t nt = static_cast<size_t>(dos.e_lfanew);
    if (nt + sizeof(IMAGE_NT_HEADERS64) > image.size()) return;
    IMAGE_NT_HEADERS64 headers;
    std::memcpy(&headers, image.data() + nt, sizeof headers);
    const IMAGE_FILE_HEADER& fh = headers.FileHeader;
    const size_t sections =
        nt + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + fh.SizeOfOptionalHeader;
    const size_t table = fh.PointerToSymbolTable;
    const size_t count = fh.NumberOfSymbols;
    const size_t strings = table + count * IMAGE_SIZEOF_SYMBOL;
    if (table == 0 || strings + 4 > image.size() ||
        sections + fh.NumberOfSections * sizeof(IMAGE_SECTION_HEADER) > image.size()) {
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      IMAGE_SYMBOL symbol;
      std::memcpy(&symbol, image.data() + table + i * IMAGE_SIZEOF_SYMBOL, IMAGE_SIZEOF_SYMBOL);
      const int section = symbol.SectionNumber;
      if (ISFCN(symbol.Type) && section > 0 && section <= fh.NumberOfSections) {
        IMAGE_SECTION_HEADER header;
        std::memcpy(&header, image.data() + sections + (section - 1) * sizeof header,
                    sizeof header);
        functions_.emplace_back(base + header.VirtualAddress + symbol.Value,
                                Name(image, symbol, strings));
      }
      i += symbol.NumberOfAuxSymbols;
    }
    std::sort(functions_.begin(), functions_.end());
  }

  static std::string Name(const std::string& image, const IMAGE_SYMBOL& symbol, size_t strings) {
    if (symbol.N.Name.Short != 0) {
      const char* name = reinterpret_cast<const char*>(symbol.N.ShortName);
      return std::string(name, strnlen(name, 8));
    }
    const size_t at = strings + symbol.N.Name.Long;
    if (at >= image.size()) return "";
    return std::string(image.c_str() + at, strnlen(image.c_str() + at, image.size() - at));
  }

  std::vector<std::pair<uintptr_t, std::string>> functions_;
};

// The C++ name a symbol stands for; a name that is not mangled as it is.
std::string Demangled(const std::string& symbol) {
  int status = 0;
  char* plain = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
  if (!plain) return symbol;
  std::string name = plain;
  std::free(plain);
  return name;
}

// The name and line of a code address, demangled: from the program's own
// symbol table, else from dbghelp ("" and 0 when the build has neither).
std::string FrameName(void* address, unsigned long* line) {
  *line = 0;
  const std::string own = CoffSymbols::Get().NameAt(address);
  if (!own.empty()) return Demangled(own);
  static std::once_flag once;
  std::call_once(once, [] {
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    SymInitialize(GetCurrentProcess(), nullptr, TRUE);
  });
  alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + 1024] = {};
  auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
  symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol->MaxNameLen = 1024;
  const DWORD64 at = reinterpret_cast<DWORD64>(address);
  if (!SymFromAddr(GetCurrentProcess(), at, nullptr, symbol)) return "";
  IMAGEHLP_LINE64 source{};
  source.SizeOfStruct = sizeof source;
  DWORD displacement = 0;
  if (SymGetLineFromAddr64(GetCurrentProcess(), at - 1, &displacement, &source)) {
    *line = source.LineNumber;
  }
  return Demangled(std::string(symbol->Name, symbol->NameLen));
}

// Frames of the C++ runtime's throw and terminate machinery, linked into
// the program.
bool RuntimeFrame(const std::string& name) {
  for (const char* prefix : {"__cxa", "__gxx", "_Unwind", "__cxxabiv1", "std::", "_GCC", "__gcc",
                             "__mingw", "abort", "raise"}) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The "Called from" lines of a trace taken by a handler entry point, whose
// frame 0 is that entry point: the frames through which the system and the
// runtime delivered the error go, the first line is the routine where the
// error arose.
std::vector<std::string> CallStack(const Trace& trace, bool spanish) {
  std::vector<std::string> lines;
  bool started = false;
  for (size_t i = 1; i < trace.size(); ++i) {
    if (!InOwnProgram(trace[i])) continue;
    unsigned long line = 0;
    std::string name = FrameName(trace[i], &line);
    // The system hands a hardware fault or abort to the filters that pass
    // it on to the entry point: theirs are the handler's frames too.
    const bool forwarder = name.find("OnUnhandledException") != std::string::npos ||
                           name.find("OnAbort") != std::string::npos;
    if (!started && (name.empty() || RuntimeFrame(name) || forwarder)) continue;
    started = true;
    if (name == "WinMain" || name.rfind("__tmainCRTStartup", 0) == 0) break;
    lines.push_back(std::string(LabelSet(spanish).called_from) + RoutineName(name) + " (" +
                    std::to_string(line) + ")");
    if (name == "main") break;
  }
  return lines;
}

#else
using Trace = boost::stacktrace::stacktrace;

// Whether `address` lies in the program's own executable rather than in a
// shared library (the C and C++ runtimes, the unwinder, the sanitizers).
bool InOwnProgram(const void* address) {
  static const void* const own_base = [] {
    Dl_info info{};
    return dladdr(reinterpret_cast<const void*>(&InOwnProgram), &info) ? info.dli_fbase : nullptr;
  }();
  Dl_info info{};
  return own_base && dladdr(address, &info) && info.dli_fbase == own_base;
}

// The "Called from" lines of a trace taken by a handler entry point, whose
// frame 0 is that entry point. Frames are cut by position, not by name (a
// release build cannot name the runtime's frames): the entry point goes,
// then the frames through which the runtime delivered the error (throw and
// terminate machinery, the signal trampoline, raise), which all lie outside
// the program. The first line is the routine where the error arose.
std::vector<std::string> CallStack(const Trace& trace, bool spanish) {
  size_t start = 1;
  while (start < trace.size() && !InOwnProgram(trace[start].address())) ++start;
  std::vector<std::string> lines;
  for (size_t i = start; i < trace.size(); ++i) {
    std::string name = trace[i].name();
    if (name.rfind("__libc_start", 0) == 0 || name == "_start") break;
    std::string line = std::string(LabelSet(spanish).called_from) + RoutineName(name) + " (" +
                       std::to_string(trace[i].source_line()) + ")";
    std::string file = trace[i].source_file();
    if (!file.empty()) line += " in " + file;
    lines.push_back(line);
    if (name == "main") break;
  }
  return lines;
}

#endif

[[noreturn]] void Report(const ErrorRecord& record, const Trace& trace) {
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
  std::string path = env->CurrentDir() + "/ErrorLog.htm";
  std::string old_log;
  env->ReadFile(path, &old_log);
  env->WriteFile(path, MergeErrorLog(old_log, BuildLogEntry(facts), spanish), 0644);
  std::string caption = LabelSet(spanish).caption;
  if (banner) caption += " " + *banner;
  if (g_run) {
    g_run->ui.Stop(ScreenText(facts.message, facts.stack), caption);
  } else {
    env->ShowBox(BoxKind::kStop, caption, ScreenText(facts.message, facts.stack));
  }
  RunExitCleanup();
  _exit(1);
}

// The handler's entry points take the trace first thing and are never
// inlined, so that frame 0 of the trace is the entry point itself.
[[gnu::noinline]] void OnTerminate() {
  const Trace trace;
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
  return "Unknown signal";
}

[[gnu::noinline]] void OnFatalSignal(int signo) {
  const Trace trace;
  ErrorRecord record;
  record.subsystem = "SIGNAL";
  record.subcode = signo;
  record.description = SignalName(signo);
  Report(record, trace);
}

}  // namespace

RuntimeError::RuntimeError(ErrorRecord record) : record_(std::move(record)) {
  what_ = ComposeErrorMessage(record_, false);
}

const char* RuntimeError::what() const noexcept { return what_.c_str(); }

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
  record.cansubstitute = true;
  RaiseRuntimeError(record);
  return 0;
}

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

#ifdef _WIN32
// A hardware exception no code handles, reported as the Linux signal of the
// same fault so that the log reads alike on both platforms.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  int signo = 11;
  switch (info->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
      signo = 8;
      break;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      signo = 4;
      break;
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      signo = 7;
      break;
  }
  OnFatalSignal(signo);
  return EXCEPTION_EXECUTE_HANDLER;
}

void OnAbort(int) { OnFatalSignal(6); }

void InstallErrorHandler() {
  std::set_terminate(OnTerminate);
  SetUnhandledExceptionFilter(OnUnhandledException);
  std::signal(SIGABRT, OnAbort);
}
#else
void InstallErrorHandler() {
  std::set_terminate(OnTerminate);
  static char alt_stack[1 << 20];  // The stack walk needs room.
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int signo : {SIGSEGV, SIGFPE, SIGBUS, SIGILL, SIGABRT}) sigaction(signo, &sa, nullptr);
}
#endif

void SetErrorLogRun(RunContext* run) { g_run = run; }

[[gnu::noinline]] ErrorAction RaiseRuntimeError(const ErrorRecord& record) {
  ErrorAction action = DecideError(record);
  if (action == ErrorAction::kDefault) lock_error_settled = true;
  if (action == ErrorAction::kReport) {
    const Trace trace;
    Report(record, trace);
  }
  return action;
}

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
  if (what == "spanish-throw") run.s.spanish = true;
  ErrorRecord record;
  record.subsystem = "BASE";
  record.subcode = 1132;
  record.description = "Bound error <array> & index";
  record.operation = "array access";
  throw RuntimeError(record);
}

}  // namespace vexorec
