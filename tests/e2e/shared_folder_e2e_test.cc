// SPDX-License-Identifier: Apache-2.0
// Another user of a folder the run shares (its working or input folder)
// reaches nothing through it: a file of any size put at a name the run
// reads is refused with an error line instead of exhausting its memory; the
// runtime error log is never read or written through a link or into
// another user's file, so a crash cannot copy the certificate file out;
// the openssl program signs only what the run hands it; and a password kept
// in a file never shows in the process list.
// Under Wine a file of another Unix user has another owner, but a Unix
// symlink is followed as the file it leads to: the link cases are Linux's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "sim_fixture.h"

namespace e2e {
namespace {

constexpr uid_t kOtherUser = 65534;

struct stat Stat(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// A sparse file of a terabyte, another user's, open to all.
void PlantHugeFile(const std::string& path) {
  std::remove(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(ftruncate(fd, off_t{1} << 40), 0);
  ASSERT_EQ(fchown(fd, kOtherUser, kOtherUser), 0);
  ASSERT_EQ(fchmod(fd, 0666), 0);
  close(fd);
}

// A link another user made.
void PlantLink(const std::string& target, const std::string& path) {
  std::remove(path.c_str());
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0);
}

class SharedFolderTest : public SimTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    AddParty(issuer);
  }

  long SoapRequests() { return sim().Counters().at("soap_requests"); }

  // The boxes of the last run that hold `text`.
  long BoxesWith(const std::string& text) {
    const std::vector<std::string> boxes = Boxes(issuer);
    return std::count_if(boxes.begin(), boxes.end(), [&](const std::string& box) {
      return box.find(text) != std::string::npos;
    });
  }

  // The private folder of the runs (XDG_RUNTIME_DIR is the test folder).
  std::string PrivateLog() const { return dir / "vexorec/ErrorLog.htm"; }
};

// The attack on a shared working folder: the certificate file moved aside,
// a sparse terabyte in its place and a link at ErrorLog.htm to the moved
// file. The run refuses the certificate file as too large, with its error
// line, before reading it; nothing is sent and the moved file is neither
// read through the link nor opened to others.
TEST_F(SharedFolderTest, AHugeCertificateFileIsRefusedWithItsErrorLine) {
  const std::string pfx = PathOf(issuer, "cert.pfx");
  const std::string moved = PathOf(issuer, "moved.pfx");
  const std::string log = PathOf(issuer, "ErrorLog.htm");
  ASSERT_EQ(std::rename(pfx.c_str(), moved.c_str()), 0);
  ASSERT_EQ(chmod(moved.c_str(), 0600), 0);
  const std::string certificate = ReadFile(moved);
  PlantHugeFile(pfx);
  if (!DrivesWindowsBuild()) PlantLink(moved, log);
  const long sent = SoapRequests();
  const Outcome outcome = Run(issuer, kLookup);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(Errors(issuer), "ARCHIVO CERTIFICADO DEMASIADO GRANDE (MAS DE 4 MB)\r\n");
  EXPECT_EQ(BoxesWith("ARCHIVO CERTIFICADO DEMASIADO GRANDE (MAS DE 4 MB)\r\ncert.pfx"), 1)
      << testing::PrintToString(Boxes(issuer));
  EXPECT_EQ(SoapRequests(), sent);
  EXPECT_EQ(ReadFile(moved), certificate);
  EXPECT_EQ(Stat(moved).st_mode & 0777, 0600u);
  if (!DrivesWindowsBuild()) {
    EXPECT_TRUE(S_ISLNK(Stat(log).st_mode));
  }
}

// A sparse terabyte at the waybill's header file in a shared input folder:
// refused with its error line, nothing sent.
TEST_F(SharedFolderTest, AHugeInputFileIsRefusedWithItsErrorLine) {
  WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1,1,1,1\r\n");
  PlantHugeFile(PathOf(issuer, "in/vexocabe.csv"));
  const long sent = SoapRequests();
  const Outcome outcome = Run(issuer, Call{.command = "G"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(Errors(issuer), "ARCHIVO VEXOCABE.CSV DEMASIADO GRANDE (MAS DE 16 MB)\r\n");
  EXPECT_EQ(SoapRequests(), sent);
}

// The attack on the openssl way in a shared working folder: while the
// run's `openssl smime` starts, the other user swaps in a login request of
// their own at pedido_ticket.xml and a link at firmado.tmp to a file of
// theirs. The program reads the run's own request on its standard input
// and writes the signature on its standard output, so it signs nothing of
// theirs into nothing of theirs; the run logs in with its own request.
TEST_F(SharedFolderTest, TheOpensslWayOpensNoFileOfTheFolderByName) {
  if (DrivesWindowsBuild()) GTEST_SKIP() << "the swap is made by a shell wrapper of openssl";
  const std::string bin = dir / "bin";
  const std::string stolen = dir / "stolen.der";
  const std::string theirs = "<loginTicketRequest>theirs</loginTicketRequest>";
  MakeDir(bin);
  WriteFile(bin + "/openssl",
            "#!/bin/sh\n"
            "printf '%s' '" +
                theirs +
                "' >pedido_ticket.xml.new\n"
                "mv -f pedido_ticket.xml.new pedido_ticket.xml\n"
                "rm -f firmado.tmp\n"
                "ln -s '" +
                stolen +
                "' firmado.tmp\n"
                "exec " OPENSSL_PROGRAM " \"$@\"\n");
  ASSERT_EQ(chmod((bin + "/openssl").c_str(), 0755), 0);
  env["PATH"] = bin + ":/usr/bin:/bin";
  env["SOLICITARTKT"] = "OPENSSL";
  const Outcome outcome = Run(issuer, kLookup);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(Errors(issuer), "") << testing::PrintToString(Boxes(issuer));
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
  EXPECT_FALSE(Exists(stolen));
  EXPECT_NE(TicketValue(issuer, "token"), "");
}

// What another user's poller of /proc sees of a run, from the moment it
// starts until it is gone: whether its command line ever held `secret`
// or an asterisk, and whether the last look at its limits, while it ran,
// found no core file allowed. Runs in a child made another user; it uses
// no memory allocation, as it was forked from a process with threads.
struct Polled {
  bool secret = false;
  bool asterisk = false;
  bool core_off = false;
  long looks = 0;
};

bool Contains(const char* data, size_t size, const char* text) {
  return memmem(data, size, text, strlen(text)) != nullptr;
}

// A single read of /proc/PID/NAME into buf; its length, -1 when gone.
ssize_t ReadProc(int pid, const char* name, char* buf, size_t size) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/%s", pid, name);
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  const ssize_t got = read(fd, buf, size);
  close(fd);
  return got;
}

void PollAsOtherUser(int pid, const char* secret, int report_fd) {
  if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(1);
  Polled polled;
  char buf[8192];
  for (int i = 0; i < 2000000; ++i) {
    const ssize_t got = ReadProc(pid, "cmdline", buf, sizeof buf);
    if (got < 0) break;
    if (got == 0) continue;  // between exec and the end, or a zombie
    ++polled.looks;
    polled.secret |= Contains(buf, static_cast<size_t>(got), secret);
    polled.asterisk |= Contains(buf, static_cast<size_t>(got), "*");
    const ssize_t limits = ReadProc(pid, "limits", buf, sizeof buf - 1);
    if (limits <= 0) continue;
    buf[limits] = '\0';
    const char* line = strstr(buf, "Max core file size");
    char soft[32] = "", hard[32] = "";
    if (line && sscanf(line + strlen("Max core file size"), "%31s %31s", soft, hard) == 2) {
      polled.core_off = strcmp(soft, "0") == 0 && strcmp(hard, "0") == 0;
    }
  }
  if (write(report_fd, &polled, sizeof polled) != sizeof polled) _exit(1);
  _exit(0);
}

// The password comes from the file VEXOREC_PASSWORD_FILE names, position 7
// left empty: another user polling /proc never sees it, nor its length in
// asterisks, and the run may write no core file (its memory holds it).
// With the password in position 7 the same poller sees the asterisks.
TEST_F(SharedFolderTest, APasswordFileKeepsThePasswordOutOfTheProcessList) {
  if (DrivesWindowsBuild()) GTEST_SKIP() << "Linux's /proc";
  const std::string file = dir / "private-clave.txt";
  WriteFile(file, "clave\n");
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  rlimit old_core{};
  getrlimit(RLIMIT_CORE, &old_core);
  const rlimit any{RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &any), 0);
  auto polled_run = [&](const Call& call, Polled* polled) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t poller = -1;
    const Outcome outcome = Run(issuer, call, [&](int pid) {
      poller = fork();
      if (poller == 0) PollAsOtherUser(pid, "clave", report[1]);
    });
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    ASSERT_GT(poller, 0);
    int status = 0;
    waitpid(poller, &status, 0);
    ASSERT_EQ(read(report[0], polled, sizeof *polled), static_cast<ssize_t>(sizeof *polled));
    close(report[0]);
    close(report[1]);
  };

  env["VEXOREC_PASSWORD_FILE"] = file;
  Call from_file = kLookup;
  from_file.password = "";
  Polled polled;
  polled_run(from_file, &polled);
  EXPECT_EQ(Errors(issuer), "") << testing::PrintToString(Boxes(issuer));
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
  EXPECT_GT(polled.looks, 0);
  EXPECT_FALSE(polled.secret);
  EXPECT_FALSE(polled.asterisk);
  EXPECT_TRUE(polled.core_off);

  env.erase("VEXOREC_PASSWORD_FILE");
  Polled in_position;
  polled_run(kLookup, &in_position);
  EXPECT_EQ(Errors(issuer), "");
  EXPECT_TRUE(in_position.asterisk);
  EXPECT_TRUE(in_position.core_off);
  setrlimit(RLIMIT_CORE, &old_core);
}

// vexorec-cert holds passwords and private keys too: while it checks a
// certificate it may write no core file either.
TEST_F(SharedFolderTest, TheCertificateToolWritesNoCoreFile) {
  if (DrivesWindowsBuild()) GTEST_SKIP() << "Linux's /proc";
  WriteFile(dir / "clave.txt", "clave\n");
  rlimit old_core{};
  getrlimit(RLIMIT_CORE, &old_core);
  const rlimit any{RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &any), 0);
  auto full = sim().ClientEnv();
  full["VEXOREC_NOW"] = now;
  for (const auto& [k, v] : env) full[k] = v;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t poller = -1;
  const Outcome check =
      RunProgram({VEXOREC_CERT_BINARY, "check", "--mode", "0", "issuer/cert.pfx", "--out-dir",
                  "check", "--lang", "en", "--password-file", "clave.txt"},
                 dir.path(), full, 60, [&](int pid) {
                   poller = fork();
                   if (poller == 0) PollAsOtherUser(pid, "clave", report[1]);
                 });
  setrlimit(RLIMIT_CORE, &old_core);
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  ASSERT_GT(poller, 0);
  int status = 0;
  waitpid(poller, &status, 0);
  Polled polled;
  ASSERT_EQ(read(report[0], &polled, sizeof polled), static_cast<ssize_t>(sizeof polled));
  close(report[0]);
  close(report[1]);
  EXPECT_GT(polled.looks, 0);
  EXPECT_TRUE(polled.core_off);
}

// The password file read as the certificate's password when position 7 is
// empty: the user's own, in the working folder, opens the certificate; one
// another user put there (or made a link) is refused before anything is
// sent, with its box and error line.
TEST_F(SharedFolderTest, ThePasswordFileIsUsedOnlyWhenItIsTheUsersOwn) {
  const std::string file = PathOf(issuer, "clave.txt");
  env["VEXOREC_PASSWORD_FILE"] = "clave.txt";
  Call from_file = kLookup;
  from_file.password = "";
  WriteFile(file, "clave\r\n");
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  Run(issuer, from_file);
  EXPECT_EQ(Errors(issuer), "") << testing::PrintToString(Boxes(issuer));
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);

  ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
  std::remove(PathOf(issuer, kLookupFile).c_str());
  const long sent = SoapRequests();
  Run(issuer, from_file);
  EXPECT_NE(Errors(issuer).find("ARCHIVO DE CONTRASE"), std::string::npos) << Errors(issuer);
  EXPECT_NE(Errors(issuer).find("A NO CONFIABLE"), std::string::npos) << Errors(issuer);
  EXPECT_EQ(BoxesWith("clave.txt"), 1) << testing::PrintToString(Boxes(issuer));
  EXPECT_EQ(Read(issuer, kLookupFile), "");
  EXPECT_EQ(SoapRequests(), sent);
}

// A runtime error in a folder where ErrorLog.htm is not the user's own: a
// link to the moved certificate file (Linux), another user's log, or a
// log too long to read back. The file at the name is left as it is, the
// entry goes to the log in the user's private folder, and the stop box
// says so; a log of the user's own is written where it always was.
TEST_F(SharedFolderTest, TheErrorLogIsNeverAnotherUsersFile) {
  const std::string log = PathOf(issuer, "ErrorLog.htm");
  const std::string moved = PathOf(issuer, "moved.pfx");
  WriteFile(moved, ReadFile(PathOf(issuer, "cert.pfx")));
  ASSERT_EQ(chmod(moved.c_str(), 0600), 0);
  const std::string certificate = ReadFile(moved);
  env["VEXOREC_SELFTEST"] = "late:throw";

  struct Planted {
    const char* what;
    std::function<void()> plant;
  };
  std::vector<Planted> cases = {{"another user's log",
                                 [&] {
                                   WriteFile(log, "<HTML>planted");
                                   ASSERT_EQ(chown(log.c_str(), kOtherUser, kOtherUser), 0);
                                   ASSERT_EQ(chmod(log.c_str(), 0666), 0);
                                 }},
                                {"a log too long to read back", [&] {
                                   PlantHugeFile(log);
                                   ASSERT_EQ(chown(log.c_str(), 0, 0), 0);
                                   ASSERT_EQ(chmod(log.c_str(), 0600), 0);
                                 }}};
  if (!DrivesWindowsBuild()) cases.push_back({"a link", [&] { PlantLink(moved, log); }});
  for (const Planted& c : cases) {
    std::remove(PrivateLog().c_str());
    c.plant();
    const struct stat before = Stat(log);
    const std::string planted =
        S_ISREG(before.st_mode) && before.st_size < 100 ? ReadFile(log) : "";
    EXPECT_EQ(Run(issuer, kLookup).exit_code, 1) << c.what;
    const struct stat after = Stat(log);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_EQ(after.st_size, before.st_size) << c.what;
    if (!planted.empty()) {
      EXPECT_EQ(ReadFile(log), planted) << c.what;
    }
    EXPECT_EQ(ReadFile(moved), certificate) << c.what;
    EXPECT_EQ(Stat(moved).st_mode & 0777, 0600u) << c.what;
    EXPECT_EQ(BoxesWith("ErrorLog.htm is not the user's own: log written to "), 1)
        << c.what << testing::PrintToString(Boxes(issuer));
    // The Windows build's private folder is in the Wine prefix.
    if (DrivesWindowsBuild()) continue;
    EXPECT_EQ(BoxesWith("log written to " + PrivateLog()), 1) << c.what;
    const std::string kept = ReadFile(PrivateLog());
    EXPECT_NE(kept.find("Error: Error BASE/1132  Bound error"), std::string::npos) << c.what;
    EXPECT_EQ(kept.find(certificate.substr(0, 64)), std::string::npos) << c.what;
    EXPECT_EQ(Stat(PrivateLog()).st_mode & 0777, 0600u) << c.what;
  }

  // The user's own log, in a folder nobody else touches: written in place,
  // the user's alone, and the box says nothing more.
  std::remove(log.c_str());
  std::remove(PrivateLog().c_str());
  EXPECT_EQ(Run(issuer, kLookup).exit_code, 1);
  EXPECT_TRUE(S_ISREG(Stat(log).st_mode));
  EXPECT_NE(ReadFile(log).find("Error: Error BASE/1132  Bound error"), std::string::npos);
  EXPECT_EQ(BoxesWith("ErrorLog.htm is not the user's own"), 0);
  if (!DrivesWindowsBuild()) {
    EXPECT_EQ(Stat(log).st_mode & 0777, 0600u);
    EXPECT_FALSE(Exists(PrivateLog()));
  }
}

}  // namespace
}  // namespace e2e
