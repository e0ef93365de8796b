# Dependencies of the Windows build: OpenSSL, pugixml and GoogleTest from
# VEXOREC_WIN_PREFIX (scripts/win-libs), all static; the rest is Windows
# itself (WinHTTP, odbc32, dbghelp, user32, advapi32).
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
