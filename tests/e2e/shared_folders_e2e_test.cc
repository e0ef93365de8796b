// SPDX-License-Identifier: Apache-2.0
// Folders the run's user shares with another user of the machine (here
// nobody, 65534, in a process of its own): the locks the other user
// creates, holds or plants never keep a run waiting or make it lock the
// wrong file, a ticket is used only for the certificate and mode it was
// given for, and the user's private folder is the user's alone. The other
// user is a process with another uid; the ticket's binding to its
// certificate is also tried on the Windows build under Wine (the renamed
// file is the same there), the rest is Linux's own: POSIX modes and
// record locks, symlinks and FIFOs that Wine shows as plain files, and
// XDG folders.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "sim_fixture.h"

namespace e2e {
namespace {

constexpr uid_t kOtherUser = 65534;
constexpr char kForeignBox[] = "ARCHIVO NO CONFIABLE: ";
constexpr char kLinuxOnly[] = "POSIX modes, locks, links and XDG folders";

int Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

uid_t Owner(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// A process of the other user that does `act` (true when it managed) and
// then keeps what it opened open, its locks held, until the object goes.
class OtherUser {
 public:
  explicit OtherUser(const std::function<bool()>& act) {
    int ready[2], hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(hold[1]);
      const bool ok = setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0 && act();
      const char answer = ok ? '1' : '0';
      if (write(ready[1], &answer, 1) != 1) _exit(1);
      char ignored;
      while (read(hold[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    hold_ = hold[1];
    char answer = '0';
    ok_ = read(ready[0], &answer, 1) == 1 && answer == '1';
    close(ready[0]);
  }
  ~OtherUser() {
    if (pid_ <= 0) return;
    close(hold_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool ok_ = false;
};

// Opens `path` (creating it with `mode` when missing) and takes an
// exclusive flock on it: what a holder of a lock file does.
bool HoldFlock(const std::string& path, mode_t mode) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT, mode);
  return fd >= 0 && fchmod(fd, mode) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
}

class SharedFoldersTest : public SimTest {
 protected:
  // WSAA hands out a new ticket whenever asked.
  SharedFoldersTest() : SimTest({"--ticket-reuse-minutes", "0"}) {}

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    AddParty(issuer);
    // The other user reaches the test folder and the issuer's folders.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    for (const char* folder : {"", "in", "out"}) {
      ASSERT_EQ(chmod(PathOf(issuer, folder).c_str(), 0755), 0);
    }
    env["VEXOREC_LOCK_WAIT"] = "1";
  }

  // A run that must log in: no ticket in the folder or the store.
  Outcome RunWithLogin() {
    std::remove(PathOf(issuer, kTicketFile).c_str());
    RemoveSharedTickets(dir.path());
    return Run(issuer, kLookup);
  }

  // True when one of the last run's boxes holds both texts.
  bool BoxHolds(const std::string& a, const std::string& b) {
    const std::vector<std::string> boxes = Boxes(issuer);
    return std::any_of(boxes.begin(), boxes.end(), [&](const std::string& box) {
      return box.find(a) != std::string::npos && box.find(b) != std::string::npos;
    });
  }
};

// The other user creates the working folder's old work-file lock and holds
// it, and takes a read lock on the 0666 vexorec.lock an earlier version
// left in the output folder, which only the issuer may write: the run
// neither waits for the one (its work-file lock is in its private folder)
// nor is kept out by the other (it locks a new file, open to the folder's
// writers only).
TEST_F(SharedFoldersTest, LocksAnotherUserHoldsDoNotStopTheRun) {
  if (DrivesWindowsBuild()) GTEST_SKIP() << kLinuxOnly;
  ASSERT_EQ(chmod(PathOf(issuer, "").c_str(), 01777), 0);
  const std::string folder_lock = PathOf(issuer, "out/vexorec.lock");
  WriteFile(folder_lock, "");
  ASSERT_EQ(chmod(folder_lock.c_str(), 0666), 0);
  OtherUser other([&] {
    const int fd = open(folder_lock.c_str(), O_RDONLY);
    struct flock read_lock {};
    read_lock.l_type = F_RDLCK;
    return HoldFlock(PathOf(issuer, "pedido_ticket.lock"), 0666) && fd >= 0 &&
           fcntl(fd, F_OFD_SETLK, &read_lock) == 0;
  });
  ASSERT_TRUE(other.ok());
  const Outcome outcome = RunWithLogin();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(Errors(issuer), "");
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
  EXPECT_EQ(Mode(folder_lock), 0600);
  EXPECT_EQ(Owner(PathOf(issuer, "pedido_ticket.lock")), kOtherUser);
  EXPECT_EQ(Owner(dir / "vexorec/pedido_ticket.lock"), 0u);
}

// What the other user plants at vexorec.lock in a folder both may write
// (a link, a FIFO, a folder), or a file of the other user's in a folder it
// may not write, is never locked: the run stops before anything else with
// a box naming the file, and exit status 2.
TEST_F(SharedFoldersTest, AnythingButAWritersFileAtTheFolderLockIsReported) {
  if (DrivesWindowsBuild()) GTEST_SKIP() << kLinuxOnly;
  const std::string out = PathOf(issuer, "out");
  const std::string lock = out + "/vexorec.lock";
  struct Plant {
    const char* what;
    mode_t folder;
    std::function<bool()> plant;
  } plants[] = {
      {"a link", 01777, [&] { return symlink("/etc/passwd", lock.c_str()) == 0; }},
      {"a FIFO", 01777, [&] { return mkfifo(lock.c_str(), 0666) == 0; }},
      {"a folder", 01777, [&] { return mkdir(lock.c_str(), 0777) == 0; }},
      {"a file of a user who may not write the folder", 0777,
       [&] {
         const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
         return fd >= 0 && fchmod(fd, 0666) == 0 && flock(fd, LOCK_EX) == 0;
       }},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.what);
    std::filesystem::remove_all(lock);
    ASSERT_EQ(chmod(out.c_str(), plant.folder), 0);
    OtherUser other(plant.plant);
    ASSERT_TRUE(other.ok());
    // The folder is closed to the other user again (for the last case).
    ASSERT_EQ(chmod(out.c_str(), 0755), 0);
    const Outcome outcome = Run(issuer, kLookup);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_TRUE(BoxHolds(kForeignBox, "vexorec.lock")) << testing::PrintToString(Boxes(issuer));
    EXPECT_FALSE(Exists(PathOf(issuer, kLookupFile)));
  }
  std::filesystem::remove_all(lock);
  EXPECT_EQ(Run(issuer, kLookup).exit_code, 0);
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
}

// The other user renames the holder's ticket (another certificate's, for
// another CUIT) to the issuer's ticket name in output folders both may
// write: the file is still the issuer's user's, but it is not the issuer
// certificate's ticket, so the run neither sends its token nor keeps it,
// whether the user's store holds the issuer's ticket (taken instead) or not
// (a new login). The issuer's own ticket, with no store beside it (as an
// earlier version may leave it), is used as it is.
TEST_F(SharedFoldersTest, ATicketIsUsedOnlyForItsCertificate) {
  AddParty(holder);
  const std::string holder_ticket = "out/vexorec_30712345671_test.tkt";
  for (const Party& party : {issuer, holder}) {
    ASSERT_EQ(chmod(PathOf(party, "").c_str(), 0755), 0);
    ASSERT_EQ(chmod(PathOf(party, "out").c_str(), 0777), 0);
  }
  for (bool store : {true, false}) {
    SCOPED_TRACE(store ? "with the store" : "without the store");
    ASSERT_EQ(Run(holder, kLookup).exit_code, 0);
    ASSERT_EQ(Run(issuer, kLookup).exit_code, 0);
    ASSERT_EQ(Errors(issuer), "");
    const std::string own_token = TicketValue(issuer, "token");
    const std::string foreign_token = TicketValue(holder, "token");
    OtherUser other([&] {
      return rename(PathOf(holder, holder_ticket).c_str(), PathOf(issuer, kTicketFile).c_str()) ==
             0;
    });
    ASSERT_TRUE(other.ok());
    if (!store) RemoveSharedTickets(dir.path());
    const long logins = sim().Counters()["logins"];
    EXPECT_EQ(Run(issuer, kLookup).exit_code, 0);
    EXPECT_EQ(Errors(issuer), "");
    EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
    const std::string request = Read(issuer, "in/pedido_consultar_receptores_20123456786.xml");
    EXPECT_EQ(request.find(foreign_token), std::string::npos);
    EXPECT_NE(request.find(TicketValue(issuer, "token")), std::string::npos);
    EXPECT_NE(TicketValue(issuer, "token"), foreign_token);
    if (store) {
      EXPECT_EQ(TicketValue(issuer, "token"), own_token);
    }
    EXPECT_EQ(sim().Counters()["logins"], logins + (store ? 0 : 1));
  }
  RemoveSharedTickets(dir.path());
  const long logins = sim().Counters()["logins"];
  EXPECT_EQ(Run(issuer, kLookup).exit_code, 0);
  EXPECT_EQ(Errors(issuer), "");
  EXPECT_EQ(sim().Counters()["logins"], logins);
}

// In a sticky output folder the other user takes the issuer's ticket name
// first, with something the run cannot remove or replace (a file of its own
// there, which the sticky bit keeps; here, as the test's runs are root's,
// whom the sticky bit does not stop, a folder with a file in it): the box
// says that it is neither used nor replaced; the run goes on with the
// ticket it keeps in the user's store, and the next run takes it from there
// without a new login.
TEST_F(SharedFoldersTest, ATicketNameTakenInAStickyFolderIsLeftAndSaidSo) {
  if (DrivesWindowsBuild()) GTEST_SKIP() << kLinuxOnly;
  ASSERT_EQ(chmod(PathOf(issuer, "out").c_str(), 01777), 0);
  const std::string planted = PathOf(issuer, kTicketFile);
  OtherUser other([&] {
    const int fd = mkdir(planted.c_str(), 0755) == 0
                       ? open((planted + "/inside").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)
                       : -1;
    return fd >= 0 && close(fd) == 0;
  });
  ASSERT_TRUE(other.ok());
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const long logins = sim().Counters()["logins"];
    EXPECT_EQ(Run(issuer, kLookup).exit_code, 0);
    EXPECT_EQ(Errors(issuer), "");
    EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
    EXPECT_TRUE(BoxHolds(kForeignBox, "NO SE PUEDE REEMPLAZAR"))
        << testing::PrintToString(Boxes(issuer));
    EXPECT_FALSE(BoxHolds(kForeignBox, "SE REEMPLAZA POR UNO NUEVO"));
    EXPECT_TRUE(Exists(planted + "/inside"));
    EXPECT_EQ(sim().Counters()["logins"], logins + (run == 0 ? 1 : 0));
  }
}

// The private folder was once open to others (here 0777), and the other
// user left a seal.key.lock there that it holds; the folder was closed
// since, as earlier versions did, with the file inside. A run that has to
// make its sealing key does not wait for the other user: what others left
// is gone before the run uses the folder.
TEST_F(SharedFoldersTest, WhatOthersLeftInThePrivateFolderIsDiscarded) {
  if (DrivesWindowsBuild()) GTEST_SKIP() << kLinuxOnly;
  const std::string private_folder = dir / "vexorec";
  MakeDir(private_folder);
  ASSERT_EQ(chmod(private_folder.c_str(), 0777), 0);
  OtherUser other([&] {
    return HoldFlock(private_folder + "/seal.key.lock", 0666) &&
           HoldFlock(private_folder + "/pedido_ticket.lock", 0666);
  });
  ASSERT_TRUE(other.ok());
  ASSERT_EQ(chmod(private_folder.c_str(), 0700), 0);
  const Outcome outcome = RunWithLogin();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(Errors(issuer), "");
  EXPECT_EQ(Read(issuer, kLookupFile), kLookupLine);
  EXPECT_EQ(Owner(private_folder + "/seal.key.lock"), 0u);
  EXPECT_EQ(Owner(private_folder + "/pedido_ticket.lock"), 0u);
  EXPECT_EQ(Mode(private_folder), 0700);
}

// The environment names another user's runtime folder (as after su
// without -): the runs keep their store in the user's own cache folder
// instead, so a run in a new output folder takes the ticket the last one
// stored rather than asking WSAA again.
TEST_F(SharedFoldersTest, AnotherUsersRuntimeFolderGivesWayToTheUsersCache) {
  if (DrivesWindowsBuild()) GTEST_SKIP() << kLinuxOnly;
  const std::string other_runtime = dir / "run-of-another";
  MakeDir(other_runtime);
  ASSERT_EQ(chown(other_runtime.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chmod(other_runtime.c_str(), 0700), 0);
  MakeDir(dir / "home");
  env["XDG_RUNTIME_DIR"] = other_runtime;
  env["HOME"] = dir / "home";
  ASSERT_EQ(Run(issuer, kLookup).exit_code, 0);
  ASSERT_EQ(Errors(issuer), "");
  const long logins = sim().Counters()["logins"];
  std::remove(PathOf(issuer, kTicketFile).c_str());  // a new output folder
  ASSERT_EQ(Run(issuer, kLookup).exit_code, 0);
  EXPECT_EQ(Errors(issuer), "");
  EXPECT_EQ(sim().Counters()["logins"], logins);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "home/.cache/vexorec"));
  EXPECT_FALSE(Exists(other_runtime + "/vexorec"));
}

// No private folder can be had (the runtime and the cache folder are
// another user's): the run asks WSAA nothing and says why, in a box and
// an error line.
TEST_F(SharedFoldersTest, WithoutAPrivateFolderTheRunSaysSo) {
  if (DrivesWindowsBuild()) GTEST_SKIP() << kLinuxOnly;
  const std::string other_runtime = dir / "run-of-another";
  MakeDir(other_runtime);
  MakeDir(dir / "home/.cache");
  for (const std::string& folder : {other_runtime, dir / "home/.cache"}) {
    ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
  }
  env["XDG_RUNTIME_DIR"] = other_runtime;
  env["HOME"] = dir / "home";
  Run(issuer, kLookup);
  EXPECT_EQ(Errors(issuer), "NO HAY CARPETA PRIVADA DEL USUARIO\r\n");
  EXPECT_TRUE(BoxHolds("CARPETA PRIVADA DEL USUARIO", "XDG_RUNTIME_DIR"))
      << testing::PrintToString(Boxes(issuer));
  EXPECT_EQ(sim().Counters()["logins"], 0);
  EXPECT_FALSE(Exists(PathOf(issuer, kLookupFile)));
}

}  // namespace
}  // namespace e2e
