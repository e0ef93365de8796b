// SPDX-License-Identifier: Apache-2.0
// Credentials and the files that hold them, against afip-sim: token, sign
// and signed requests are for the user only, the private key lies on disk
// encrypted, a symlink planted at a file's name is replaced rather than
// written through, a run killed while writing its ticket or an answer
// leaves the old file whole, another user cannot squat the instance lock,
// and the certificate password leaves the command line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "sim_fixture.h"

namespace e2e {
namespace {

constexpr char kRequestFile[] = "in/pedido_consultar_receptores_20123456786.xml";

int Mode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

class SecretsTest : public SimTest {
 protected:
  void SetUp() override { AddParty(issuer); }
};

TEST_F(SecretsTest, CredentialFilesAreTheUsersOnly) {
  // WSAA cannot be reached: the signed request stays behind.
  env["VEXOREC_WSAA_URL"] = "http://127.0.0.1:1/ws/services/LoginCms";
  Run(issuer, kLookup);
  EXPECT_FALSE(Exists(PathOf(issuer, kTicketFile)));
  for (const char* work : {"pedido_ticket.xml", "firmado.tmp"}) {
    EXPECT_EQ(Mode(PathOf(issuer, work)), 0600) << work;
  }

  // In debug mode every dump is kept; those with token, sign or a signed
  // request are the user's only.
  env.erase("VEXOREC_WSAA_URL");
  env["DEBUG"] = "si";
  env["VEXOREC_ANSWERS"] = "Y";
  Run(issuer, kLookup);
  ASSERT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  EXPECT_NE(Read(issuer, kRequestFile).find("<token>" + TicketValue(issuer, "token") + "</token>"),
            std::string::npos);
  for (const char* secret : {kTicketFile, kRequestFile, "pedido_ticket.xml", "firmado.tmp",
                             "valores.txt", "in/20123456786_test.key"}) {
    EXPECT_EQ(Mode(PathOf(issuer, secret)), 0600) << secret;
  }
}

TEST_F(SecretsTest, ASymlinkAtAFileNameIsReplacedNotFollowed) {
  // Someone plants a link from the request file's name to another file.
  const std::string victim = dir / "victim.txt";
  WriteFile(victim, "someone else's file\n");
  ASSERT_EQ(chmod(victim.c_str(), 0640), 0);
  ASSERT_EQ(symlink(victim.c_str(), PathOf(issuer, kRequestFile).c_str()), 0);
  Run(issuer, kLookup);
  ASSERT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  EXPECT_EQ(ReadFile(victim), "someone else's file\n");
  EXPECT_EQ(Mode(victim), 0640);
  EXPECT_FALSE(std::filesystem::is_symlink(PathOf(issuer, kRequestFile)));
  EXPECT_EQ(Mode(PathOf(issuer, kRequestFile)), 0600);
  EXPECT_NE(Read(issuer, kRequestFile).find("<sign>" + TicketValue(issuer, "sign") + "</sign>"),
            std::string::npos);
}

TEST_F(SecretsTest, ARunKilledWhileWritingItsTicketLeavesTheOldOneWhole) {
  // A ticket that expires at half past, taken at 10:30.
  now = "2026-03-02 10:30:00.000";
  SetSimClock("2026-03-02 10:30:00");
  Run(issuer, kLookup);
  ASSERT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  const std::string first = Read(issuer, kTicketFile);
  std::string expiration = TicketValue(issuer, "expirationTime").substr(0, 19);
  expiration[10] = ' ';
  ASSERT_EQ(expiration.substr(14), "30:00");
  const std::string hour = expiration.substr(0, 14);

  // Five minutes before it expires the run asks for a new ticket, gets it
  // and is killed half-way through writing it.
  now = hour + "25:00.000";
  SetSimClock(hour + "25:00");
  env["LD_PRELOAD"] = KILL_ON_WRITE_SHIM;
  env["KILL_ON_WRITE"] = "<loginTicketResponse";
  const char* asan = getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
  EXPECT_EQ(Run(issuer, kLookup).exit_code, 128 + SIGKILL);
  EXPECT_EQ(Read(issuer, kTicketFile), first);

  // The next unattended run, once the old ticket has expired, renews it
  // and goes on without a question.
  env.erase("LD_PRELOAD");
  env.erase("KILL_ON_WRITE");
  now = hour + "36:00.000";
  SetSimClock(hour + "36:00");
  Run(issuer, kLookup);
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  EXPECT_EQ(Boxes(issuer), std::vector<std::string>{});
  EXPECT_GT(Read(issuer, kTicketFile).size(), 1200u);
  EXPECT_NE(Read(issuer, kTicketFile), first);
}

TEST_F(SecretsTest, ARunKilledWhileStoringAnAnswerLeavesTheOldOneWhole) {
  constexpr char kResponseFile[] = "in/respuesta_consultar_receptores_20123456786.xml";
  Run(issuer, kLookup);
  ASSERT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  const std::string first = Read(issuer, kResponseFile);
  ASSERT_EQ(first.back(), '\x1a');

  // The next run is killed as it writes the answer's end-of-file byte: the
  // file is the old answer or the new one, never one without that byte.
  env["LD_PRELOAD"] = KILL_ON_WRITE_SHIM;
  env["KILL_ON_WRITE"] = "\x1a";
  const char* asan = getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
  EXPECT_EQ(Run(issuer, kLookup).exit_code, 128 + SIGKILL);
  EXPECT_EQ(Read(issuer, kResponseFile), first);
}

TEST_F(SecretsTest, WithAPasswordThePrivateKeyLiesOnDiskEncrypted) {
  Run(issuer, kLookup);
  ASSERT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  EXPECT_NE(Read(issuer, "in/20123456786_test.key").find("BEGIN ENCRYPTED PRIVATE KEY"),
            std::string::npos);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "issuer")) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(ReadFile(entry.path().string()).find("BEGIN PRIVATE KEY"), std::string::npos)
        << entry.path();
  }
}

TEST_F(SecretsTest, ALockSquattedInTheSharedTempFolderDoesNotStopTheRun) {
  char exe[PATH_MAX];
  ASSERT_NE(realpath(VEXOREC_BINARY, exe), nullptr);
  std::string name = exe;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  // Another local user takes the name a run without XDG_RUNTIME_DIR (a
  // service, cron) would once have used, and holds it.
  const std::string squatted = "/tmp/" + name + ".lock";
  int fd = open(squatted.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  if (geteuid() == 0) fchown(fd, 65534, 65534);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  MakeDir(dir / "home");
  env["XDG_RUNTIME_DIR"] = "";
  env["HOME"] = dir / "home";
  Outcome outcome = Run(issuer, kLookup);
  close(fd);
  std::remove(squatted.c_str());
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine) << Errors(issuer);
  EXPECT_EQ(Boxes(issuer), std::vector<std::string>{});
  // The run's lock is its output folder's, open to the users who may write
  // that folder (here its owner alone).
  ASSERT_EQ(Mode(PathOf(issuer, "out")) & 022, 0);
  EXPECT_EQ(Mode(PathOf(issuer, "out/vexorec.lock")), 0600);
}

TEST_F(SecretsTest, ThePasswordLeavesTheCommandLineAtStart) {
  // A WSAA that accepts the connection and never answers holds the run
  // mid-way, while the test looks at its command line.
  int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 1), 0);
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &size), 0);
  env["VEXOREC_WSAA_URL"] =
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/ws/services/LoginCms";

  std::atomic<int> pid{0};
  std::thread run([&] { Run(issuer, kLookup, [&](int started) { pid = started; }); });
  pollfd waiting{server, POLLIN, 0};
  std::string command_line;
  if (poll(&waiting, 1, 30000) == 1) {
    int connection = accept(server, nullptr, nullptr);
    command_line = ReadFile("/proc/" + std::to_string(pid.load()) + "/cmdline");
    close(connection);
  }
  close(server);
  run.join();
  // The run got that far with the password: it opened the certificate.
  ASSERT_NE(command_line, "");
  EXPECT_TRUE(Exists(PathOf(issuer, "in/20123456786_test.key")));
  EXPECT_EQ(command_line.find("clave"), std::string::npos) << command_line;
  EXPECT_NE(command_line.find(",out,*****,H,"), std::string::npos) << command_line;
}

}  // namespace
}  // namespace e2e
