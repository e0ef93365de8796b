// SPDX-License-Identifier: Apache-2.0
// The call stack on Windows: addresses from CaptureStackBackTrace, named
// from the executable's own COFF symbol table, else by dbghelp.
#include <windows.h>
#undef DeleteFile  // Env::DeleteFile, not the Windows macro.
// dbghelp.h after windows.h.
#include <cxxabi.h>
#include <dbghelp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/stack_trace.h"

namespace vexorec {

namespace {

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

}  // namespace

StackTrace::StackTrace() {
  constexpr int kMaxFrames = 62;
  void* frames[kMaxFrames] = {};
  const size_t count = CaptureStackBackTrace(1, kMaxFrames, frames, nullptr);
  frames_.assign(frames, frames + count);
}

// The first frame is the routine where the error arose: the frames through
// which the system and the runtime delivered it are passed over by name.
std::vector<StackFrame> StackTrace::ErrorFrames() const {
  std::vector<StackFrame> frames;
  bool started = false;
  for (size_t i = 1; i < frames_.size(); ++i) {
    if (!InOwnProgram(frames_[i])) continue;
    unsigned long line = 0;
    std::string name = FrameName(frames_[i], &line);
    // The system hands a hardware fault or abort to the filters that pass
    // it on to the entry point: theirs are the handler's frames too.
    const bool forwarder = name.find("OnUnhandledException") != std::string::npos ||
                           name.find("OnAbort") != std::string::npos;
    if (!started && (name.empty() || RuntimeFrame(name) || forwarder)) continue;
    started = true;
    if (name == "WinMain" || name.rfind("__tmainCRTStartup", 0) == 0) break;
    frames.push_back({name, line, ""});
    if (name == "main") break;
  }
  return frames;
}

}  // namespace vexorec
