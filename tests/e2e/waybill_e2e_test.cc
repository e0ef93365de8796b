// SPDX-License-Identifier: Apache-2.0
// A waybill's whole life through the real vexorec against afip-sim:
// generation, authorization by the holder of the goods, emission, reception
// and the queries that show each state, compared byte for byte.
#include "sim_fixture.h"

namespace e2e {
namespace {

class WaybillTest : public SimTest {
 protected:
  void SetUp() override { AddParty(issuer); }

  // Writes the ERP's CSV input: holder of the goods, receiver, one item.
  void WriteInput(const std::string& point, const std::string& holder_cuit) {
    WriteFile(PathOf(issuer, "in/vexocabe.csv"), "1," + point + "," + holder_cuit + ",,MI,1," +
                                                     kReceiver + ",0,1," + kCarrier +
                                                     ",,20260302,120,AB123CD,1,ENV,0\r\n");
    WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,,1500.50,10\r\n");
  }

  // Runs vexorec for a party; returns its result file ("" when none).
  std::string RunFor(const Party& party, const std::string& command, const std::string& arg9 = "",
                     const std::string& arg10 = "", const std::string& arg11 = "") {
    last = Run(party, {.command = command, .arg9 = arg9, .arg10 = arg10, .arg11 = arg11});
    return Result(party);
  }

  Outcome last;
};

TEST_F(WaybillTest, GeneratedAuthorizedEmittedAndReceived) {
  AddParty(holder);
  AddParty(receiver);
  WriteInput("5", kHolder);
  EXPECT_EQ(RunFor(issuer, "G"), "1,5,,,,,PAT,A,\r\n") << Errors(issuer);
  EXPECT_EQ(last.exit_code, 0);
  EXPECT_EQ(RunFor(issuer, "C", "1"),
            "1,995,5,30712345671,30500000003,20111111112,AB123CD,02/03/2026,PAT,,,,,\r\n");

  EXPECT_EQ(RunFor(holder, "A", "1"), "1,A\r\n") << Errors(holder);

  std::string emitted = RunFor(issuer, "E", "1");
  std::string code = Field(emitted, 3);
  EXPECT_EQ(code.size(), 14u);
  EXPECT_EQ(emitted, "1,995,1," + code + ",02/03/2026," + Field(emitted, 5) +
                         ",out/995_0000000001_00000001.jpg,A\r\n")
      << Errors(issuer);
  // The image is AFIP's QR bytes followed by the end-of-file byte.
  std::string image = Read(issuer, "out/995_0000000001_00000001.jpg");
  ASSERT_GT(image.size(), 100u);
  EXPECT_EQ(image.substr(1, 3), "PNG");
  EXPECT_EQ(image.back(), '\x1a');

  std::string queried = RunFor(issuer, "C", "1");
  EXPECT_EQ(queried, "1,995,5,30712345671,30500000003,20111111112,AB123CD,02/03/2026,EMI,1," +
                         code + ",02/03/2026," + Field(emitted, 5) +
                         ",out/995_0005_00000001.jpg\r\n");
  EXPECT_EQ(Read(issuer, "out/995_0005_00000001.jpg"), image);

  EXPECT_EQ(RunFor(receiver, "R", "1", "ACE", "1"), "1,A\r\n") << Errors(receiver);
  EXPECT_EQ(Field(RunFor(issuer, "C", "1"), 8), "ACE");
  EXPECT_EQ(Errors(issuer), "");
}

TEST_F(WaybillTest, DeniedAndCancelledWaybills) {
  AddParty(holder);
  WriteInput("6", kHolder);
  ASSERT_EQ(RunFor(issuer, "G"), "1,6,,,,,PAT,A,\r\n") << Errors(issuer);
  EXPECT_EQ(RunFor(holder, "D", "1"), "1,A\r\n") << Errors(holder);
  EXPECT_EQ(Field(RunFor(issuer, "C", "1"), 8), "DEN");

  WriteInput("7", kHolder);
  ASSERT_EQ(RunFor(issuer, "G"), "2,7,,,,,PAT,A,\r\n") << Errors(issuer);
  EXPECT_EQ(RunFor(issuer, "X", "2"), "2,A\r\n") << Errors(issuer);
  EXPECT_EQ(Field(RunFor(issuer, "C", "2"), 8), "ANU");

  // A cancelled waybill cannot be emitted: AFIP's error, in the run's code
  // page, and no result line.
  EXPECT_EQ(RunFor(issuer, "E", "2"), "");
  EXPECT_EQ(Errors(issuer), "170 - Operaci\xA2n no permitida\r\n");
}

TEST_F(WaybillTest, IssuerHoldingTheGoodsEmitsAtOnce) {
  WriteInput("8", kIssuer);
  std::string line = RunFor(issuer, "G");
  std::string code = Field(line, 3);
  EXPECT_EQ(line, "1,8,1," + code + ",02/03/2026," + Field(line, 5) +
                      ",EMI,A,out/995_0008_00000001.jpg\r\n")
      << Errors(issuer);
  EXPECT_EQ(Read(issuer, "out/995_0008_00000001.jpg").back(), '\x1a');
  EXPECT_EQ(RunFor(issuer, "U", "", "", "8"),
            "1,995,8,20123456786,30500000003,20111111112,AB123CD,02/03/2026,EMI,1," + code +
                ",02/03/2026," + Field(line, 5) + ",out/995_0008_00000001.jpg\r\n");
}

}  // namespace
}  // namespace e2e
