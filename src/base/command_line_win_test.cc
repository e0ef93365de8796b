// SPDX-License-Identifier: Apache-2.0
// Every copy of the command line Windows keeps for the process is masked in
// place: the process parameters' (what other processes read), and what
// GetCommandLineW and GetCommandLineA return.
#include "base/command_line.h"

#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vexorec {
namespace {

TEST(SystemCommandLineTest, EveryCopyIsMaskedInPlaceWithItsLength) {
  PROCESS_BASIC_INFORMATION basic{};
  ASSERT_EQ(NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &basic,
                                      sizeof basic, nullptr),
            0);
  const UNICODE_STRING& peb = basic.PebBaseAddress->ProcessParameters->CommandLine;
  const std::wstring before(peb.Buffer, peb.Length / sizeof(wchar_t));
  const size_t ansi_length = std::strlen(GetCommandLineA());
  ASSERT_GE(before.size(), 3u);
  // This test program's own line: its first three characters go.
  MaskSystemCommandLine([](std::u16string_view) { return std::pair<size_t, size_t>(0, 3); });
  const std::wstring after(peb.Buffer, peb.Length / sizeof(wchar_t));
  EXPECT_EQ(after, L"***" + before.substr(3));
  EXPECT_EQ(std::wstring(GetCommandLineW()), after);
  EXPECT_EQ(std::string(GetCommandLineA()).substr(0, 3), "***");
  EXPECT_EQ(std::strlen(GetCommandLineA()), ansi_length);
}

}  // namespace
}  // namespace vexorec
