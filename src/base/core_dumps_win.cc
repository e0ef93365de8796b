// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <string>

#include "base/core_dumps.h"

namespace vexorec {

namespace {

// werapi.h's WER_FAULT_REPORTING_FLAG_NOHEAP (the header wants a newer
// target version than the program's).
constexpr DWORD kWerNoHeap = 1;

}  // namespace

bool DisableCrashDumps() {
  // No fault box that would wait for someone to send the report.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  // Both calls are looked up, as a system without them still runs the
  // program: WerSetFlags in kernel32, the exclusion in wer.dll (from
  // System32 only, as every system DLL the program loads).
  using SetFlags = HRESULT(WINAPI*)(DWORD);
  using Exclude = HRESULT(WINAPI*)(PCWSTR, BOOL);
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    if (auto set_flags = reinterpret_cast<SetFlags>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "WerSetFlags")))) {
      set_flags(kWerNoHeap);
    }
  }
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  std::wstring name(path, length);
  name = name.substr(name.find_last_of(L"\\/") + 1);
  HMODULE wer = LoadLibraryExW(L"wer.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!wer) return false;
  auto exclude = reinterpret_cast<Exclude>(
      reinterpret_cast<void*>(GetProcAddress(wer, "WerAddExcludedApplication")));
  // The current user's exclusion (FALSE: not all users'), kept in the
  // user's registry.
  return exclude && SUCCEEDED(exclude(name.c_str(), FALSE));
}

}  // namespace vexorec
