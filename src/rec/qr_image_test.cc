// SPDX-License-Identifier: Apache-2.0
#include "rec/qr_image.h"

#include <gtest/gtest.h>

#include "base/test_env.h"

namespace vexorec {
namespace {

// Checks how the image's file name is formed from the two numbers, and what bytes end up in the
// file written from Base64.
TEST(WaybillQrImageFileTest, NumbersAreZeroPaddedFromTheirLeadingDigits) {
  // The width is a minimum, so "12345" keeps its five digits. Reading stops at the first other
  // character: "7x9" counts as 7, and "-5" has no leading digits and gives "0000".
  struct Case {
    const char* point;
    const char* number;
    const char* name;
  } cases[] = {
      {"12", "345", "/o/995_0012_00000345.jpg"},
      {"", "", "/o/995_0000_00000000.jpg"},
      {"abc", "7x9", "/o/995_0000_00000007.jpg"},
      {"0003", "000000000012", "/o/995_0003_00000012.jpg"},
      {"12345", "123456789", "/o/995_12345_123456789.jpg"},
      {"-5", "1.5", "/o/995_0000_00000001.jpg"},
  };
  Settings s;
  s.paths.output_folder = "/o/";
  for (const Case& c : cases) EXPECT_EQ(WaybillQrImageFile(s, c.point, c.number), c.name);
}

TEST(WriteQrImageTest, ReplacesTheFileWithTheImageAndTheEndByte) {
  TempDir dir;
  TestEnv env;
  const std::string path = dir.File("995_0001_00000001.jpg");
  // The old content is longer than the image, so leftover bytes would show in the comparison.
  env.WriteFile(path, "an older and longer image", 0644);
  WriteQrImageFromBase64(&env, path, "/9j/4A==");
  std::string content;
  ASSERT_TRUE(env.ReadFile(path, &content));
  // The Base64 text stands for the four bytes FF D8 FF E0.
  EXPECT_EQ(content, "\xff\xd8\xff\xe0\x1a");
  WriteQrImageFromBase64(&env, path, "");
  env.ReadFile(path, &content);
  EXPECT_EQ(content, "\x1a");
}

}  // namespace
}  // namespace vexorec
