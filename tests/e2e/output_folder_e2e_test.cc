// SPDX-License-Identifier: Apache-2.0
// The output folder as the ERP reads it, through the real vexorec against
// afip-sim: runs in different folders never wait for each other, runs that
// share one take turns, and a run whose outcome cannot be written, or
// whose folder cannot be cleared, says so in its exit status and leaves
// nothing half-written. Small and read-only disks are tmpfs mounts (the
// tests that need them are skipped where the machine allows no mount).
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "sim_fixture.h"

namespace e2e {
namespace {

constexpr char kGenerateHeader[] =
    "1,1,30712345671,,MI,1,30500000003,0,1,20111111112,,20260302,120,AB123CD,1,ENV,0\r\n";
constexpr char kGenerateItems[] = "1.1,,1500.50,10\r\n";
constexpr char kTicketName[] = "vexorec_20123456786_test.tkt";

// A tmpfs of `kilobytes` mounted on a folder while the object lives.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, int kilobytes) : folder_(folder) {
    std::string options = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  bool MakeReadOnly() {
    return mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  // Fills what is left of the disk.
  void Fill() {
    FILE* filler = std::fopen((folder_ + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fputc('x', filler);
    std::fclose(filler);
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string why_;
};

class OutputFolderTest : public SimTest {
 protected:
  // Runs vexorec in the party's folder with `out` as its output folder and
  // call.in as its input folder.
  Outcome RunIn(const Party& party, const std::string& out, const Call& call) {
    auto full = sim().ClientEnv();
    full["VEXOREC_NOW"] = now;
    full["XDG_RUNTIME_DIR"] = dir.path();
    full["VEXOREC_BOXES"] = PathOf(party, out + ".boxes.jsonl");
    for (const auto& [k, v] : env) full[k] = v;
    std::remove(PathOf(party, out + ".boxes.jsonl").c_str());
    const std::string list = "0,,cert.pfx,S," + call.in + "," + out + ",clave," + call.command +
                             "," + call.arg9 + "," + call.arg10 + "," + call.arg11;
    return RunProgram({VEXOREC_BINARY, list}, dir / party.folder, full, 120);
  }

  std::string BoxLog(const Party& party, const std::string& out) {
    return Read(party, out + ".boxes.jsonl");
  }

  // The issuer with a stored ticket in out/, so that a run's first call
  // is the REC call.
  void IssuerWithTicket() {
    AddParty(issuer);
    ASSERT_EQ(Run(issuer, kLookup).exit_code, 0);
    ASSERT_TRUE(Exists(PathOf(issuer, std::string("out/") + kTicketName)));
  }

  // The disk of the issuer's output folder replaced by a small one that
  // holds its ticket.
  void MountSmallOutputDisk(std::unique_ptr<SmallDisk>* disk) {
    const std::string out = PathOf(issuer, "out");
    const std::string ticket = ReadFile(out + "/" + kTicketName);
    *disk = std::make_unique<SmallDisk>(out, 64);
    if (!(*disk)->mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << (*disk)->why();
    WriteFile(out + "/" + kTicketName, ticket);
    chmod((out + "/" + kTicketName).c_str(), 0600);
  }
};

// Ten runs of the same executable at once, each with its own folders and
// the same certificate, all complete.
TEST_F(OutputFolderTest, RunsInTenFoldersAllComplete) {
  IssuerWithTicket();
  const std::string ticket = Read(issuer, std::string("out/") + kTicketName);
  constexpr int kRuns = 10;
  for (int i = 0; i < kRuns; ++i) {
    const std::string out = PathOf(issuer, "out" + std::to_string(i));
    MakeDir(out);
    MakeDir(PathOf(issuer, "in" + std::to_string(i)));
    WriteFile(out + "/" + kTicketName, ticket);
    chmod((out + "/" + kTicketName).c_str(), 0600);
  }
  std::vector<Outcome> outcomes(kRuns);
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; ++i) {
    runs.emplace_back([&, i] {
      Call lookup = kLookup;
      lookup.in = "in" + std::to_string(i);
      outcomes[i] = RunIn(issuer, "out" + std::to_string(i), lookup);
    });
  }
  for (std::thread& run : runs) run.join();
  for (int i = 0; i < kRuns; ++i) {
    const std::string out = "out" + std::to_string(i);
    EXPECT_EQ(outcomes[i].exit_code, 0) << out << ": " << outcomes[i].err;
    EXPECT_EQ(Read(issuer, out + "/vexorec_receptores_30500000003.csv"), kLookupLine) << out;
    EXPECT_FALSE(Exists(PathOf(issuer, out + "/vexoerro.txt"))) << out;
  }
}

// Two runs in one folder take turns: the second waits for the first (held
// up by a late answer) and then runs; with a wait shorter than the first
// run it is refused and touches nothing.
TEST_F(OutputFolderTest, RunsInOneFolderTakeTurns) {
  IssuerWithTicket();
  for (const char* wait : {"", "1"}) {
    SCOPED_TRACE(std::string("VEXOREC_LOCK_WAIT=") + wait);
    env["VEXOREC_LOCK_WAIT"] = wait;
    const bool waits = *wait == '\0';
    ASSERT_TRUE(
        sim().Fault({"--op", "consultarReceptoresValidos", "--kind", "delay", "--seconds", "4"}));
    WriteFile(PathOf(issuer, "out/vexocae.csv"), "old result\r\n");
    Outcome first, second;
    std::thread first_run([&] { first = RunIn(issuer, "out", kLookup); });
    // The first run holds the folder once the old result is gone.
    for (int i = 0; i < 3000 && Exists(PathOf(issuer, "out/vexocae.csv")); ++i) usleep(20 * 1000);
    const Call query{.command = "C", .arg9 = "999"};
    second = RunIn(issuer, "out", query);
    first_run.join();
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(Read(issuer, "out/vexorec_receptores_30500000003.csv"), kLookupLine);
    if (waits) {
      EXPECT_EQ(second.exit_code, 0) << second.err;
      EXPECT_NE(Errors(issuer).find("4010 - "), std::string::npos) << Errors(issuer);
    } else {
      EXPECT_EQ(second.exit_code, 1) << second.err;
      EXPECT_NE(BoxLog(issuer, "out").find("Program is already running!"), std::string::npos);
      EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));
    }
    std::remove(PathOf(issuer, "out/vexoerro.txt").c_str());
  }
}

// The output disk is full when AFIP's answer comes: the waybill exists at
// AFIP, neither line can be written, the box says so, the exit status is
// 3 and no file is left for the ERP to take as this run's outcome.
TEST_F(OutputFolderTest, FullDiskAfterSendingEndsWithItsOwnExitStatus) {
  IssuerWithTicket();
  WriteFile(PathOf(issuer, "in/vexocabe.csv"), kGenerateHeader);
  WriteFile(PathOf(issuer, "in/vexoitem.csv"), kGenerateItems);
  std::unique_ptr<SmallDisk> disk;
  MountSmallOutputDisk(&disk);
  if (IsSkipped()) return;
  disk->Fill();
  Outcome o = RunIn(issuer, "out", Call{.command = "G"});
  EXPECT_EQ(o.exit_code, 3) << o.err;
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexocae.csv")));
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));
  const std::string boxes = BoxLog(issuer, "out");
  EXPECT_NE(boxes.find("AL ESCRIBIR ARCHIVO out/vexocae.csv"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("AL ESCRIBIR ARCHIVO out/vexoerro.txt"), std::string::npos) << boxes;
  // AFIP did create the waybill: the request reached it.
  EXPECT_NE(Read(issuer, "in/respuestarec_20123456786.xml").find("<codRemito>"), std::string::npos);
}

// A read-only output folder holding an earlier run's result: the run sends
// nothing, leaves the old files as they are and ends with exit status 2,
// so the ERP does not take the old result for this run's.
TEST_F(OutputFolderTest, ReadOnlyFolderWithAnOldResultEndsBeforeSending) {
  IssuerWithTicket();
  std::unique_ptr<SmallDisk> disk;
  MountSmallOutputDisk(&disk);
  if (IsSkipped()) return;
  WriteFile(PathOf(issuer, "out/vexocae.csv"), "1,A\r\n");
  ASSERT_TRUE(disk->MakeReadOnly());
  const long requests = sim().Counters()["soap_requests"];
  Outcome o = RunIn(issuer, "out", Call{.command = "X", .arg9 = "1"});
  EXPECT_EQ(o.exit_code, 2) << o.err;
  EXPECT_EQ(Result(issuer), "1,A\r\n");
  EXPECT_FALSE(Exists(PathOf(issuer, "out/vexoerro.txt")));
  EXPECT_NE(BoxLog(issuer, "out").find("AL BLOQUEAR ARCHIVO out/vexorec.lock"), std::string::npos)
      << BoxLog(issuer, "out");
  EXPECT_EQ(sim().Counters()["soap_requests"], requests);
}

}  // namespace
}  // namespace e2e
