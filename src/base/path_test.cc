// SPDX-License-Identifier: Apache-2.0
#include "base/path.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

TEST(PathTest, FolderOf) {
  EXPECT_EQ(FolderOf("C:\\certs\\a.pfx"), "C:\\certs\\");
  EXPECT_EQ(FolderOf("/home/u/certs/a.pfx"), "/home/u/certs/");
  // The drive's colon ends the folder when no slash follows.
  EXPECT_EQ(FolderOf("C:a.pfx"), "C:");
  EXPECT_EQ(FolderOf("a.pfx"), "");
}

TEST(PathTest, IsAbsolutePath) {
  for (const char* path : {"/a", "\\a", "C:\\a", "C:a", "c:"})
    EXPECT_TRUE(IsAbsolutePath(path)) << path;
  // In "ab:c" the colon comes third, so it marks no drive; the empty text returns before a
  // character is looked at.
  for (const char* path : {"", "a", "a/b", "./a", "ab:c"})
    EXPECT_FALSE(IsAbsolutePath(path)) << path;
}

}  // namespace
}  // namespace vexorec
