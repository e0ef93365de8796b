# SPDX-License-Identifier: Apache-2.0
# Cross build of vexorec.exe with Debian's MinGW-w64 toolchain (64-bit,
# Windows 10 and later, POSIX thread model for std::thread and std::mutex).
# The libraries come from scripts/win-libs, whose prefix is passed as
# VEXOREC_WIN_PREFIX; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")

set(VEXOREC_WIN_PREFIX "$ENV{VEXOREC_WIN_PREFIX}" CACHE PATH "Cross-built libraries (scripts/win-libs)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEXOREC_WIN_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VEXOREC_WIN_PREFIX})
set(CMAKE_PREFIX_PATH ${VEXOREC_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Debian's wine64, through the project's wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")
