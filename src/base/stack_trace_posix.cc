// SPDX-License-Identifier: Apache-2.0
// The call stack on Linux: boost's stack trace, header-only over GCC's
// libbacktrace, which names routines, lines and files from the program's
// own debug information.
#include <dlfcn.h>

#include <boost/stacktrace.hpp>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/stack_trace.h"

namespace vexorec {

namespace {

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

// Frames of the C++ runtime's throw and terminate machinery and of the
// unwinder, which lie inside the program (the C++ runtime is linked in),
// and frames that cannot be named at all.
bool RuntimeFrame(const std::string& name) {
  if (name.empty()) return true;
  for (const char* prefix :
       {"__cxa", "__gxx", "_Unwind", "__cxxabiv1", "std::", "_GCC", "__gcc", "abort", "raise"}) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace

StackTrace::StackTrace() {
  // Skips this constructor: frame 0 is the routine that makes the object.
  const boost::stacktrace::stacktrace trace(1, static_cast<std::size_t>(-1));
  for (const boost::stacktrace::frame& frame : trace) {
    frames_.push_back(const_cast<void*>(frame.address()));
  }
}

// Frame 0 goes, then the frames through which the runtime delivered the
// error: those outside the program (the signal trampoline, raise and abort
// in the C library) by position, those of the C++ runtime inside it (throw
// and terminate machinery) by name, unless the program can name none of
// its frames (a stripped build).
std::vector<StackFrame> StackTrace::ErrorFrames() const {
  size_t start = 1;
  while (start < frames_.size() && !InOwnProgram(frames_[start])) ++start;
  size_t named = start;
  while (named < frames_.size() && RuntimeFrame(boost::stacktrace::frame(frames_[named]).name())) {
    ++named;
  }
  if (named < frames_.size()) start = named;
  std::vector<StackFrame> frames;
  for (size_t i = start; i < frames_.size(); ++i) {
    const boost::stacktrace::frame frame(frames_[i]);
    std::string name = frame.name();
    if (name.rfind("__libc_start", 0) == 0 || name == "_start") break;
    frames.push_back({name, static_cast<unsigned long>(frame.source_line()), frame.source_file()});
    if (name == "main") break;
  }
  return frames;
}

}  // namespace vexorec
