# Dependencies of the Windows build: OpenSSL, pugixml and GoogleTest from
# VEXOREC_WIN_PREFIX (scripts/win-libs), all static; the rest is Windows
# itself (WinHTTP, odbc32, dbghelp, user32, advapi32).
# A new prefix (new library versions or recipe) forgets what was found in
# the old one.
if(NOT "${VEXOREC_WIN_PREFIX}" STREQUAL "${VEXOREC_WIN_PREFIX_FOUND}")
  foreach(var OPENSSL_INCLUDE_DIR LIB_EAY SSL_EAY LIB_EAY_RELEASE LIB_EAY_DEBUG SSL_EAY_RELEASE SSL_EAY_DEBUG
                  pugixml_DIR GTest_DIR)
    unset(${var} CACHE)
  endforeach()
  set(VEXOREC_WIN_PREFIX_FOUND "${VEXOREC_WIN_PREFIX}" CACHE INTERNAL "")
endif()
set(OPENSSL_ROOT_DIR "${VEXOREC_WIN_PREFIX}")
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL 3 REQUIRED)
find_package(pugixml REQUIRED CONFIG)
find_package(GTest REQUIRED CONFIG)
if(TARGET pugixml::static)
  set(VEXOREC_PUGIXML pugixml::static)
else()
  set(VEXOREC_PUGIXML pugixml::pugixml)
endif()
set(VEXOREC_WIN_SYSTEM_LIBS winhttp crypt32 odbc32 dbghelp user32 advapi32 ntdll ws2_32)
# One self-contained GUI program: no console window, the C and C++ runtimes
# and winpthreads inside the executable.
set(VEXOREC_WIN_LINK_OPTIONS -static -static-libgcc -static-libstdc++)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
