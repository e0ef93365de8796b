// SPDX-License-Identifier: Apache-2.0
// Another user who shares the output folder cannot make a call that
// changes a waybill act twice or its outcome lie: a file planted at the
// call's record name stops the call before it is sent; a record deleted
// from the folder is still found in the user's private folder; a result
// file planted after the run's clean-up is never appended to. The other
// user is played by files given to nobody (65534), so the tests need root.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "sim_fixture.h"

namespace e2e {
namespace {

constexpr char kCancelRecord[] = "out/vexopend_20123456786_test_anularRemito_1.txt";

class ForeignOutcomeFilesTest : public SimTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    AddParty(issuer);
    AddParty(holder);
    // Waybill 1, waiting for the holder's authorization: it can be cancelled.
    WriteFile(PathOf(issuer, "in/vexocabe.csv"), std::string("1,9,") + kHolder + ",,MI,1," +
                                                     kReceiver + ",0,1," + kCarrier +
                                                     ",,20260301,120,AB123CD,1,ENV,0\r\n");
    WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,, 1500.50 ,\r\n");
    Run(issuer, {.command = "G"});
    ASSERT_EQ(Field(Result(issuer), 0), "1") << Errors(issuer);
  }

  // A file of `content` at `name` of the issuer's folder, another user's.
  void Plant(const std::string& name, const std::string& content) {
    WriteFile(PathOf(issuer, name), content);
    const std::string path = PathOf(issuer, name);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }

  long SoapRequests() { return sim().Counters()["soap_requests"]; }

  std::string State() {
    Run(issuer, {.command = "C", .arg9 = "1"});
    return Field(Result(issuer), 8);
  }

  bool Boxed(const std::string& text) {
    for (const std::string& box : Boxes(issuer)) {
      if (box.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// Planted at the record's name: nothing is sent, the box and the error
// line name the file, the exit status is 2, and the planted file stays.
TEST_F(ForeignOutcomeFilesTest, PlantedRecordStopsTheCallBeforeSending) {
  Plant(kCancelRecord, "operacion=anularRemito\r\nclave=1\r\n");
  const long before = SoapRequests();
  const Outcome o = Run(issuer, {.command = "X", .arg9 = "1"});
  EXPECT_EQ(o.exit_code, 2) << o.err;
  EXPECT_EQ(SoapRequests() - before, 0);
  EXPECT_EQ(Result(issuer), "");
  EXPECT_EQ(Errors(issuer), std::string("ARCHIVO NO CONFIABLE: ") + kCancelRecord +
                                ". NO SE ENVIO LA OPERACION\r\n");
  EXPECT_TRUE(Boxed(std::string("ARCHIVO NO CONFIABLE: ") + kCancelRecord));
  EXPECT_EQ(Read(issuer, kCancelRecord), "operacion=anularRemito\r\nclave=1\r\n");
  EXPECT_EQ(State(), "PAT");
}

// A lost answer leaves the record; another user deletes the folder's copy.
// The next run still finds the call in the user's private folder, asks
// AFIP first and reports the cancellation without sending it again.
TEST_F(ForeignOutcomeFilesTest, DeletedRecordIsStillFoundInThePrivateFolder) {
  ASSERT_TRUE(sim().Fault({"--op", "anularRemito", "--kind", "lost"}));
  ASSERT_TRUE(sim().Fault({"--op", "consultarRemito", "--kind", "close"}));
  Run(issuer, {.command = "X", .arg9 = "1"});
  ASSERT_EQ(Errors(issuer).rfind("RESULTADO DESCONOCIDO: ", 0), 0u) << Errors(issuer);
  ASSERT_EQ(std::remove(PathOf(issuer, kCancelRecord).c_str()), 0);
  const long before = SoapRequests();
  const Outcome o = Run(issuer, {.command = "X", .arg9 = "1"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(SoapRequests() - before, 1);  // the query alone
  EXPECT_EQ(Result(issuer), "1,A\r\n") << Errors(issuer);
  EXPECT_EQ(Errors(issuer), "");
  EXPECT_EQ(State(), "ANU");
}

// A result file planted while the call is on its way, after the run
// removed the earlier one: the run writes nothing into it, says so, ends
// with status 3 and keeps its record; once the planted file is gone the
// same command reports what AFIP did, without doing it again.
TEST_F(ForeignOutcomeFilesTest, ResultFilePlantedAfterTheCleanUpIsNotAppendedTo) {
  ASSERT_TRUE(sim().Fault({"--op", "anularRemito", "--kind", "delay", "--seconds", "2"}));
  const std::string request = PathOf(issuer, "in/pedidorec_20123456786.xml");
  std::remove(request.c_str());
  std::thread other_user([&] {
    // The request file is written just before the call goes out.
    for (int i = 0; i < 1500 && !Exists(request); ++i) usleep(2000);
    Plant("out/vexocae.csv", "1,A,FALSO\r\n");
  });
  const Outcome o = Run(issuer, {.command = "X", .arg9 = "1"});
  other_user.join();
  EXPECT_EQ(o.exit_code, 3) << o.err;
  EXPECT_EQ(Result(issuer), "1,A,FALSO\r\n");
  EXPECT_EQ(Errors(issuer), "ARCHIVO NO CONFIABLE: out/vexocae.csv\r\n");
  EXPECT_TRUE(Boxed("ARCHIVO NO CONFIABLE: out/vexocae.csv"));
  EXPECT_TRUE(Exists(PathOf(issuer, kCancelRecord)));
  EXPECT_EQ(State(), "ANU");

  ASSERT_EQ(std::remove(PathOf(issuer, "out/vexocae.csv").c_str()), 0);
  const long before = SoapRequests();
  Run(issuer, {.command = "X", .arg9 = "1"});
  EXPECT_EQ(SoapRequests() - before, 1);  // the query alone
  EXPECT_EQ(Result(issuer), "1,A\r\n") << Errors(issuer);
  EXPECT_FALSE(Exists(PathOf(issuer, kCancelRecord)));
}

}  // namespace
}  // namespace e2e
