// SPDX-License-Identifier: Apache-2.0
// A DLL planted where vexorec must never load one from: under the name of
// a system DLL beside the program and in its working folder, and as an
// OpenSSL provider module named by a planted openssl.cnf. Being loaded
// (its DllMain run) appends its own path as a line to the file that
// VEXOREC_LOAD_MARKER names. It exports nothing.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char marker[MAX_PATH];
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("VEXOREC_LOAD_MARKER", marker, sizeof marker);
  DWORD length = GetModuleFileNameA(self, path, sizeof path - 2);
  if (n == 0 || n >= sizeof marker || length == 0 || length >= sizeof path - 2) return TRUE;
  path[length++] = '\r';
  path[length++] = '\n';
  HANDLE file = CreateFileA(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return TRUE;
  DWORD written = 0;
  WriteFile(file, path, length, &written, nullptr);
  CloseHandle(file);
  return TRUE;
}
