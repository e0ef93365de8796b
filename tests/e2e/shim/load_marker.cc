// SPDX-License-Identifier: Apache-2.0
// Planted as an OpenSSL provider module that no run may load: loading it
// appends a line to the file that VEXOREC_LOAD_MARKER names.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void MarkLoaded() {
  const char* marker = std::getenv("VEXOREC_LOAD_MARKER");
  if (!marker) return;
  if (FILE* f = std::fopen(marker, "a")) {
    std::fputs("load_marker loaded\n", f);
    std::fclose(f);
  }
}
