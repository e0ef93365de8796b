// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "base/load_restrictions.h"

namespace vexorec {

// Applies to LoadLibrary and to the delay-loaded imports (WinHTTP, CRYPT32,
// ODBC32, dbghelp: cmake/windows.cmake), which are loaded through it.
bool RestrictLibrarySearch() { return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0; }

}  // namespace vexorec
