// SPDX-License-Identifier: Apache-2.0
#include "afip_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "state.h"
#include "test_harness.h"

namespace afipsim {
namespace {

// The program carries the repository's files as they are; a folder given
// instead is read whole, and one lacking a file is refused by its name.
TEST(AfipFilesTest, BuiltInCopiesOrAFolder) {
  AfipFiles built_in, from_repo;
  std::string error;
  ASSERT_TRUE(LoadAfipFiles("", &built_in, &error)) << error;
  ASSERT_TRUE(LoadAfipFiles(VEXOREC_AFIP_DIR, &from_repo, &error)) << error;
  EXPECT_EQ(built_in.login_wsdl, from_repo.login_wsdl);
  EXPECT_EQ(built_in.rec_wsdl, from_repo.rec_wsdl);
  EXPECT_EQ(built_in.rec_schema, from_repo.rec_schema);

  TempDir dir;
  for (const char* name : {"LoginCms.wsdl", "RemCarneService.wsdl"}) {
    std::filesystem::copy_file(std::string(VEXOREC_AFIP_DIR) + "/" + name, dir.path() + "/" + name);
  }
  AfipFiles partial;
  EXPECT_FALSE(LoadAfipFiles(dir.path(), &partial, &error));
  EXPECT_EQ(error, "cannot read " + dir.path() + "/RemCarneService.xsd");
}

}  // namespace
}  // namespace afipsim
