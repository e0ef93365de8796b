// SPDX-License-Identifier: Apache-2.0
#include "base/program_search.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

struct SearchCase {
  PathRules rules;
  std::string path_list;
  std::vector<std::string> folders;
};

TEST(ProgramSearchTest, OnlyAbsoluteFoldersAreSearched) {
  const SearchCase cases[] = {
      {PathRules::kPosix, "/usr/local/bin:/usr/bin", {"/usr/local/bin", "/usr/bin"}},
      // Empty entries (leading, doubled, trailing) mean the working folder.
      {PathRules::kPosix, ":/usr/bin::/bin:", {"/usr/bin", "/bin"}},
      {PathRules::kPosix, ".:bin:./tools:../x:~/bin:/opt/ssl/bin", {"/opt/ssl/bin"}},
      {PathRules::kPosix, "", {}},
      {PathRules::kWindows,
       "C:\\Windows\\system32;C:/OpenSSL/bin;\\\\server\\share\\bin",
       {"C:\\Windows\\system32", "C:/OpenSSL/bin", "\\\\server\\share\\bin"}},
      {PathRules::kWindows,
       "\"C:\\Program Files\\OpenSSL\\bin\";;.;bin;.\\tools;C:tools;\\tools;/tools;D:\\ok",
       {"C:\\Program Files\\OpenSSL\\bin", "D:\\ok"}},
      // A Linux-style absolute path has no drive on Windows: the current
      // drive's root, which any user may create folders in.
      {PathRules::kWindows, "/usr/bin;\\\\", {}},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(AbsoluteSearchFolders(c.path_list, c.rules), c.folders) << c.path_list;
  }
}

}  // namespace
}  // namespace vexorec
