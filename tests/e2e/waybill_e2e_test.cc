// A waybill's whole life through the real vexorec against afip-sim:
// generation, authorization by the holder of the goods, emission, reception
// and the queries that show each state, compared byte for byte.
#include <gtest/gtest.h>

#include "afip_sim.h"
#include "harness.h"

namespace {

using e2e::ReadFile;

constexpr char kIssuer[] = "20123456786";
constexpr char kHolder[] = "30712345671";
constexpr char kReceiver[] = "30500000003";
constexpr char kCarrier[] = "20111111112";
constexpr char kNow[] = "2026-03-02 10:00:00";

// One party: its certificate and its own input and output folders.
struct Party {
  std::string folder;
  std::string cuit;
};

class WaybillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.ok()) << ReadFile(sim.state() + "/serve.log");
    for (const Party* p : {&issuer, &holder, &receiver}) {
      e2e::MakeDir(dir / (p->folder + "/in"));
      e2e::MakeDir(dir / (p->folder + "/out"));
      ASSERT_TRUE(sim.IssueCert(p->cuit, p->folder, dir / (p->folder + "/cert.pfx"), "clave"));
    }
  }

  // Writes the ERP's CSV input: holder of the goods, receiver, one item.
  void WriteInput(const std::string& point, const std::string& holder_cuit) {
    e2e::WriteFile(dir / "issuer/in/vexocabe.csv", "1," + point + "," + holder_cuit + ",,MI,1," +
                                                       kReceiver + ",0,1," + kCarrier +
                                                       ",,20260302,120,AB123CD,1,ENV,0\r\n");
    e2e::WriteFile(dir / "issuer/in/vexoitem.csv", "1.1,,1500.50,10\r\n");
  }

  // Runs vexorec for a party; returns its result file ("" when none).
  std::string Run(const Party& party, const std::string& command, const std::string& arg9 = "",
                  const std::string& arg10 = "", const std::string& arg11 = "") {
    auto env = sim.ClientEnv();
    env["VEXOREC_NOW"] = std::string(kNow) + ".000";
    env["XDG_RUNTIME_DIR"] = dir.path();
    env["VEXOREC_BOXES"] = dir / (party.folder + "/boxes.jsonl");
    std::string list =
        "0,,cert.pfx,S,in,out,clave," + command + "," + arg9 + "," + arg10 + "," + arg11;
    last = e2e::RunProgram({VEXOREC_BINARY, list}, dir / party.folder, env, 60);
    return ReadFile(dir / (party.folder + "/out/vexocae.csv"));
  }

  std::string Errors(const Party& party) {
    return ReadFile(dir / (party.folder + "/out/vexoerro.txt"));
  }

  e2e::AfipSim sim{{"--now", kNow}};
  e2e::Folder dir;
  Party issuer{"issuer", kIssuer};
  Party holder{"holder", kHolder};
  Party receiver{"receiver", kReceiver};
  e2e::Outcome last;
};

// Field `n` (0-based) of a comma-separated line.
std::string Field(const std::string& line, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) start = line.find(',', start) + 1;
  return line.substr(start, line.find_first_of(",\r", start) - start);
}

TEST_F(WaybillTest, GeneratedAuthorizedEmittedAndReceived) {
  WriteInput("5", kHolder);
  EXPECT_EQ(Run(issuer, "G"), "1,5,,,,,PAT,A,\r\n") << Errors(issuer);
  EXPECT_EQ(last.exit_code, 0);
  EXPECT_EQ(Run(issuer, "C", "1"),
            "1,995,5,30712345671,30500000003,20111111112,AB123CD,02/03/2026,PAT,,,,,"
            "out/995_0005_00000000.jpg\r\n");

  EXPECT_EQ(Run(holder, "A", "1"), "1,A\r\n") << Errors(holder);

  std::string emitted = Run(issuer, "E", "1");
  std::string code = Field(emitted, 3);
  EXPECT_EQ(code.size(), 14u);
  EXPECT_EQ(emitted, "1,995,1," + code + ",02/03/2026," + Field(emitted, 5) +
                         ",out/995_0000000001_00000001.jpg,A\r\n")
      << Errors(issuer);
  // The image is AFIP's QR bytes followed by the end-of-file byte.
  std::string image = ReadFile(dir / "issuer/out/995_0000000001_00000001.jpg");
  ASSERT_GT(image.size(), 100u);
  EXPECT_EQ(image.substr(1, 3), "PNG");
  EXPECT_EQ(image.back(), '\x1a');

  std::string queried = Run(issuer, "C", "1");
  EXPECT_EQ(queried, "1,995,5,30712345671,30500000003,20111111112,AB123CD,02/03/2026,EMI,1," +
                         code + ",02/03/2026," + Field(emitted, 5) +
                         ",out/995_0005_00000001.jpg\r\n");
  EXPECT_EQ(ReadFile(dir / "issuer/out/995_0005_00000001.jpg"), image);

  EXPECT_EQ(Run(receiver, "R", "1", "ACE", "1"), "1,A\r\n") << Errors(receiver);
  EXPECT_EQ(Field(Run(issuer, "C", "1"), 8), "ACE");
  EXPECT_EQ(Errors(issuer), "");
}

TEST_F(WaybillTest, DeniedAndCancelledWaybills) {
  WriteInput("6", kHolder);
  ASSERT_EQ(Run(issuer, "G"), "1,6,,,,,PAT,A,\r\n") << Errors(issuer);
  EXPECT_EQ(Run(holder, "D", "1"), "1,A\r\n") << Errors(holder);
  EXPECT_EQ(Field(Run(issuer, "C", "1"), 8), "DEN");

  WriteInput("7", kHolder);
  ASSERT_EQ(Run(issuer, "G"), "2,7,,,,,PAT,A,\r\n") << Errors(issuer);
  EXPECT_EQ(Run(issuer, "X", "2"), "2,A\r\n") << Errors(issuer);
  EXPECT_EQ(Field(Run(issuer, "C", "2"), 8), "ANU");

  // A cancelled waybill cannot be emitted: AFIP's error, in the run's code
  // page, and no result line.
  EXPECT_EQ(Run(issuer, "E", "2"), "");
  EXPECT_EQ(Errors(issuer), "170 - Operaci\xA2n no permitida\r\n");
}

TEST_F(WaybillTest, IssuerHoldingTheGoodsEmitsAtOnce) {
  WriteInput("8", kIssuer);
  std::string line = Run(issuer, "G");
  std::string code = Field(line, 3);
  EXPECT_EQ(line, "1,8,1," + code + ",02/03/2026," + Field(line, 5) +
                      ",EMI,A,out/995_0008_00000001.jpg\r\n")
      << Errors(issuer);
  EXPECT_EQ(ReadFile(dir / "issuer/out/995_0008_00000001.jpg").back(), '\x1a');
  EXPECT_EQ(Run(issuer, "U", "", "", "8"),
            "1,995,8,20123456786,30500000003,20111111112,AB123CD,02/03/2026,EMI,1," + code +
                ",02/03/2026," + Field(line, 5) + ",out/995_0008_00000001.jpg\r\n");
}

}  // namespace
