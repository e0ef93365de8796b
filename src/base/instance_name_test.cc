#include "base/instance_name.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

TEST(InstanceNameTest, OneNamePerUserAndPath) {
  const std::string sid = "S-1-5-21-1004336348-1177238915-682003330-1001";
  const std::string name = "Local\\" + sid + "_c:_rec_vexorec.exe";
  // Two spellings of one path are one name; no backslash is left after the
  // namespace's own.
  for (const char* path : {"C:\\rec\\vexorec.exe", "c:\\REC\\VexoRec.EXE", "C:/rec/vexorec.exe"}) {
    EXPECT_EQ(InstanceMutexName(sid, path), name) << path;
  }
  EXPECT_NE(InstanceMutexName("S-1-5-18", "C:\\rec\\vexorec.exe"), name);
  EXPECT_NE(InstanceMutexName(sid, "C:\\rec2\\vexorec.exe"), name);
  // Letters outside ASCII are left to the caller's folding.
  EXPECT_EQ(InstanceMutexName(sid, "C:\\A\xC3\x91O\\v.exe"),
            "Local\\" + sid + "_c:_a\xC3\x91o_v.exe");
}

}  // namespace
}  // namespace vexorec
