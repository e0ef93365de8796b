// SPDX-License-Identifier: Apache-2.0
#include "rec/pending_call.h"

#include <gtest/gtest.h>

#include "rec/test_rec.h"

namespace vexorec {
namespace {

using PendingCallTest = RecTest;

TEST_F(PendingCallTest, SavedOwnerOnlyAndReadBack) {
  PendingCall call;
  call.operation = "generarRemito";
  call.key = "77";
  call.request_id = "260302360000005";
  call.fingerprint = Fingerprint("body");
  call.time = "2026-03-02 10:00:00";
  const std::string file = PendingCallFile(run.s, kCuit, "H", call);
  EXPECT_EQ(file, run.s.paths.output_folder + "vexopend_" + kCuit + "_test_generarRemito_77.txt");
  int error = 0;
  ASSERT_TRUE(SavePendingCall(&env, file, call, &error));
  PendingCall read;
  ASSERT_TRUE(LoadPendingCall(&env, file, &read));
  EXPECT_EQ(read.request_id, call.request_id);
  EXPECT_EQ(read.fingerprint, call.fingerprint);
  EXPECT_EQ(read.time, call.time);
  DropPendingCall(&env, file);
  EXPECT_FALSE(LoadPendingCall(&env, file, &read));
}

// The record lives in the output folder and, as a copy, in the private
// folder: either one is enough to find the call again, and when the output
// folder's cannot be written the copy, written durably, is the record.
TEST_F(PendingCallTest, ThePrivateCopyStandsInForTheFoldersRecord) {
  PendingCall call;
  call.operation = "anularRemito";
  call.key = "30";
  call.waybill_code = "30";
  const std::string file = PendingCallFile(run.s, kCuit, "H", call);
  const std::string copy = PendingCallCopy(&env, file);
  EXPECT_EQ(copy, env.PrivateFolder() + "vexopend_" + kCuit + "_test_anularRemito_30.txt");
  int error = 0;
  ASSERT_TRUE(SavePendingCall(&env, file, call, &error));
  EXPECT_EQ(env.durable_writes, std::vector<std::string>{file});
  EXPECT_TRUE(env.FileExists(copy));
  env.DeleteFile(file);  // as another user sharing the folder may
  PendingCall read;
  ASSERT_TRUE(LoadPendingCall(&env, file, &read));
  EXPECT_EQ(read.waybill_code, "30");
  DropPendingCall(&env, file);
  EXPECT_FALSE(env.FileExists(copy));

  // No output folder to write into: the copy alone, durably.
  const std::string lost = dir.path() + "/gone/vexopend_x.txt";
  env.durable_writes.clear();
  ASSERT_TRUE(SavePendingCall(&env, lost, call, &error));
  EXPECT_EQ(env.durable_writes, (std::vector<std::string>{lost, PendingCallCopy(&env, lost)}));
  ASSERT_TRUE(LoadPendingCall(&env, lost, &read));
  // Neither: nothing is recorded, and the folder's error is told.
  env.private_folder = dir.path() + "/gone/";
  EXPECT_FALSE(SavePendingCall(&env, lost, call, &error));
  // The folder is not there: file (Linux) or path (Windows) not found.
  EXPECT_TRUE(error == 2 || error == 3) << error;
}

// Each '.' of the key becomes "_2E", '/' becomes "_2F" and the space "_20", so no path separator
// survives. The double underscore is the separator before the key followed by the first escape.
TEST_F(PendingCallTest, AnyKeyNamesOneFileOfTheFolder) {
  PendingCall call;
  call.operation = "autorizarRemito";
  call.key = "../x y";
  call.action = "D";
  EXPECT_EQ(PendingCallFile(run.s, kCuit, "P", call),
            run.s.paths.output_folder + "vexopend_" + kCuit +
                "_prod_autorizarRemito__2E_2E_2Fx_20y_D.txt");
}

TEST(FingerprintTest, TellsContentsApart) {
  EXPECT_EQ(Fingerprint("a"), Fingerprint("a"));
  EXPECT_NE(Fingerprint("a"), Fingerprint("b"));
  EXPECT_EQ(Fingerprint("").size(), 16u);
}

}  // namespace
}  // namespace vexorec
