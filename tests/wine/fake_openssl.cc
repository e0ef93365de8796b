// SPDX-License-Identifier: Apache-2.0
// A program planted as openssl.exe: running it appends its own path and
// the certificate password it was handed (in the environment variable
// VEXOREC_KEY_PASSWORD, which its "-passin env:" names) to the file that
// VEXOREC_LOAD_MARKER names. It then fails, so that the run stops there.
#include <windows.h>

int main() {
  char marker[MAX_PATH];
  char text[MAX_PATH + 4096];
  DWORD n = GetEnvironmentVariableA("VEXOREC_LOAD_MARKER", marker, sizeof marker);
  if (n == 0 || n >= sizeof marker) return 1;
  DWORD length = GetModuleFileNameA(nullptr, text, MAX_PATH);
  text[length++] = ' ';
  DWORD got = GetEnvironmentVariableA("VEXOREC_KEY_PASSWORD", text + length, 4096);
  if (got < 4096) length += got;
  text[length++] = '\n';
  HANDLE file = CreateFileA(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  WriteFile(file, text, length, &got, nullptr);
  CloseHandle(file);
  return 1;
}
