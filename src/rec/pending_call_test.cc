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
