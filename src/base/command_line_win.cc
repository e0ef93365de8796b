// SPDX-License-Identifier: Apache-2.0
#include "base/command_line.h"

#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>

namespace vexorec {

namespace {

// Masks the span of a line of `length` units at `units` (wchar_t, or char
// for the ANSI copy, whose single-byte units are widened to be walked).
template <typename Unit>
void MaskUnits(Unit* units, size_t length, CommandLineSpan span) {
  if (!units) return;
  std::u16string line(length, u'\0');
  for (size_t i = 0; i < length; ++i) {
    line[i] = static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(units[i]));
  }
  const auto [first, end] = span(line);
  for (size_t i = first; i < end && i < length; ++i) units[i] = static_cast<Unit>('*');
}

// The process parameters' command line, in this process's environment
// block; null when it cannot be found.
UNICODE_STRING* ProcessCommandLine() {
  PROCESS_BASIC_INFORMATION basic{};
  if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic,
                                nullptr) != 0 ||
      !basic.PebBaseAddress || !basic.PebBaseAddress->ProcessParameters) {
    return nullptr;
  }
  return &basic.PebBaseAddress->ProcessParameters->CommandLine;
}

}  // namespace

void MaskSystemCommandLine(CommandLineSpan span) {
  wchar_t* peb_line = nullptr;
  if (UNICODE_STRING* line = ProcessCommandLine()) {
    peb_line = line->Buffer;
    MaskUnits(line->Buffer, line->Length / sizeof(wchar_t), span);
  }
  // GetCommandLineW hands out the same buffer on current systems; a copy
  // of its own is masked too.
  if (wchar_t* wide = GetCommandLineW(); wide && wide != peb_line) {
    MaskUnits(wide, wcslen(wide), span);
  }
  char* ansi = GetCommandLineA();
  MaskUnits(ansi, ansi ? strlen(ansi) : 0, span);
}

}  // namespace vexorec
