# SPDX-License-Identifier: Apache-2.0
# Dependencies of the Windows build: OpenSSL, pugixml and GoogleTest from
# VEXOREC_WIN_PREFIX (scripts/win-libs), all static; the rest is Windows
# itself (WinHTTP, CRYPT32, ODBC32, dbghelp, user32, advapi32). afip-sim.exe
# adds libxml2, SQLite, libqrencode, libpng, zlib and cpp-httplib's header.
# A new prefix (new library versions or recipe) forgets what was found in
# the old one.
if(NOT "${VEXOREC_WIN_PREFIX}" STREQUAL "${VEXOREC_WIN_PREFIX_FOUND}")
  foreach(var OPENSSL_INCLUDE_DIR LIB_EAY SSL_EAY LIB_EAY_RELEASE LIB_EAY_DEBUG SSL_EAY_RELEASE SSL_EAY_DEBUG
                  pugixml_DIR GTest_DIR VEXOREC_SIM_XML2 VEXOREC_SIM_SQLITE VEXOREC_SIM_QRENCODE
                  VEXOREC_SIM_PNG VEXOREC_SIM_ZLIB VEXOREC_SIM_HTTPLIB_DIR VEXOREC_SIM_XML2_INCLUDE)
    unset(${var} CACHE)
  endforeach()
  set(VEXOREC_WIN_PREFIX_FOUND "${VEXOREC_WIN_PREFIX}" CACHE INTERNAL "")
endif()
set(OPENSSL_ROOT_DIR "${VEXOREC_WIN_PREFIX}")
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL 3 REQUIRED)
# CMake's OpenSSL module adds crypt32 to static OpenSSL libraries, which
# call none of it (the engine that did is not built): the program's own
# calls take it from the delay-import library below.
foreach(target OpenSSL::Crypto OpenSSL::SSL)
  get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
  if(deps)
    list(REMOVE_ITEM deps crypt32)
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${deps}")
  endif()
endforeach()
find_package(pugixml REQUIRED CONFIG)
find_package(GTest REQUIRED CONFIG)
if(TARGET pugixml::static)
  set(VEXOREC_PUGIXML pugixml::static)
else()
  set(VEXOREC_PUGIXML pugixml::pugixml)
endif()
# Windows looks for a DLL that an executable imports in the executable's
# folder first, and loads it before any of the program's code runs. Only
# KnownDLLs (always taken from System32) are imported the ordinary way; the
# other system DLLs are delay-loaded: each is loaded at its first call,
# through LoadLibrary, which the program has by then limited to System32
# (RestrictLoading, src/base/load_restrictions.h). Their delay-import
# libraries are made from cmake/delay-imports/*.def, which list the
# functions the program calls: a new one is added there, or the link fails.
set(VEXOREC_DELAY_LIBS)
foreach(dll winhttp crypt32 odbc32 dbghelp)
  set(def "${CMAKE_SOURCE_DIR}/cmake/delay-imports/${dll}.def")
  set(lib "${CMAKE_BINARY_DIR}/delay-imports/lib${dll}_delay.a")
  add_custom_command(OUTPUT "${lib}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/delay-imports"
    COMMAND "${CMAKE_DLLTOOL}" --input-def "${def}" --output-delaylib "${lib}"
    DEPENDS "${def}" VERBATIM)
  list(APPEND VEXOREC_DELAY_LIBS "${lib}")
endforeach()
add_custom_target(delay_imports DEPENDS ${VEXOREC_DELAY_LIBS})
set(VEXOREC_WIN_SYSTEM_LIBS ${VEXOREC_DELAY_LIBS} user32 advapi32 ntdll ws2_32)
# One self-contained GUI program: no console window, the C and C++ runtimes
# and winpthreads inside the executable.
set(VEXOREC_WIN_LINK_OPTIONS -static -static-libgcc -static-libstdc++)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# afip-sim.exe's libraries; a prefix without them (an older win-libs) builds
# vexorec.exe alone.
find_library(VEXOREC_SIM_XML2 NAMES libxml2.a xml2)
find_library(VEXOREC_SIM_SQLITE NAMES libsqlite3.a sqlite3)
find_library(VEXOREC_SIM_QRENCODE NAMES libqrencode.a qrencode)
find_library(VEXOREC_SIM_PNG NAMES libpng16.a png16)
find_library(VEXOREC_SIM_ZLIB NAMES libz.a z)
find_path(VEXOREC_SIM_XML2_INCLUDE libxml/parser.h PATH_SUFFIXES libxml2)
find_path(VEXOREC_SIM_HTTPLIB_DIR httplib.h)
if(VEXOREC_SIM_XML2 AND VEXOREC_SIM_SQLITE AND VEXOREC_SIM_QRENCODE AND VEXOREC_SIM_PNG
   AND VEXOREC_SIM_ZLIB AND VEXOREC_SIM_HTTPLIB_DIR AND VEXOREC_SIM_XML2_INCLUDE)
  set(VEXOREC_WIN_SIM ON)
else()
  set(VEXOREC_WIN_SIM OFF)
  message(STATUS "afip-sim.exe left out: ${VEXOREC_WIN_PREFIX} lacks its libraries (scripts/win-libs)")
endif()
