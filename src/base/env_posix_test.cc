// SPDX-License-Identifier: Apache-2.0
// The real machine's file contract: whole files replaced atomically with
// their mode from creation, symlinks replaced rather than followed, leftovers
// of killed writers swept, lines appended whole or not at all, and the
// locks: a folder's shared by all its users, the work lock exclusive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "base/env.h"
#include "base/test_env.h"

namespace vexorec {
namespace {

int Mode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Sets an environment variable for the test's life, then restores it.
class ScopedVar {
 public:
  ScopedVar(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedVar() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(PosixWriteFileTest, ReplacesWholeWithTheModeAndNeverFollowsASymlink) {
  TempDir dir;
  Env* env = DefaultEnv();
  const mode_t old_mask = umask(077);
  for (int mode : {0600, 0644}) {
    // Another file the name points at: it must keep its content and mode.
    std::filesystem::remove("other.txt");
    std::filesystem::remove("pedido.xml");
    ASSERT_TRUE(env->WriteFile("other.txt", "someone else's", 0640));
    ASSERT_EQ(symlink("other.txt", "pedido.xml"), 0);
    ASSERT_TRUE(env->WriteFile("pedido.xml", "<token>t</token>", mode)) << mode;
    std::string text;
    ASSERT_TRUE(env->ReadFile("other.txt", &text));
    EXPECT_EQ(text, "someone else's");
    EXPECT_EQ(Mode("other.txt"), 0640);
    EXPECT_FALSE(std::filesystem::is_symlink("pedido.xml"));
    EXPECT_EQ(Mode("pedido.xml"), mode);  // exactly, whatever the umask
    ASSERT_TRUE(env->ReadFile("pedido.xml", &text));
    EXPECT_EQ(text, "<token>t</token>");
  }
  umask(old_mask);
  EXPECT_EQ(Names("."), (std::vector<std::string>{"other.txt", "pedido.xml"}));
}

TEST(PosixWriteFileTest, AFailedReplacementLeavesNothingBehind) {
  TempDir dir;
  Env* env = DefaultEnv();
  ASSERT_EQ(mkdir("folder.xml", 0755), 0);
  EXPECT_FALSE(env->WriteFile("folder.xml", "x", 0600));
  EXPECT_FALSE(env->WriteFile("missing/file.xml", "x", 0600));
  EXPECT_EQ(Names("."), std::vector<std::string>{"folder.xml"});
}

TEST(PosixWriteFileTest, SweepsOnlyLeftoversOfDeadWritersOfThisUser) {
  TempDir dir;
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead), alive = std::to_string(getppid());
  const struct {
    std::string name;
    bool old;
    bool swept;
  } cases[] = {
      {".vexorec_1_test.tkt." + d + ".1.vexorec-tmp", true, true},
      {".vexorec_1_test.tkt." + d + ".2.vexorec-tmp", false, false},  // too recent
      {".vexorec_1_test.tkt." + alive + ".1.vexorec-tmp", true, false},
      {".vexorec_1_test.tkt." + d + ".1.tmp", true, false},  // not the pattern
      {"vexorec_1_test.tkt." + d + ".1.vexorec-tmp", true, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(DefaultEnv()->WriteFile(c.name, "half", 0600));
    if (!c.old) continue;
    timespec times[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, c.name.c_str(), times, 0), 0);
  }
  // The first write into a folder sweeps it; this process wrote here
  // already, so a second folder shows it.
  ASSERT_EQ(mkdir("out", 0700), 0);
  for (const auto& c : cases) std::filesystem::rename(c.name, "out/" + c.name);
  ASSERT_TRUE(DefaultEnv()->WriteFile("out/vexorec_1_test.tkt", "whole", 0600));
  for (const auto& c : cases)
    EXPECT_EQ(!std::filesystem::exists("out/" + c.name), c.swept) << c.name;
}

TEST(PosixWriteFileTest, PartsAreWrittenAsOneFile) {
  TempDir dir;
  ASSERT_TRUE(DefaultEnv()->WriteFileParts("answer.xml", {"<a/>", "", "\x1a"}, 0600));
  std::string text;
  ASSERT_TRUE(DefaultEnv()->ReadFile("answer.xml", &text));
  EXPECT_EQ(text, "<a/>\x1a");
  EXPECT_EQ(Mode("answer.xml"), 0600);
}

TEST(PosixAppendFileTest, ANewFileGetsExactlyTheMode) {
  TempDir dir;
  Env* env = DefaultEnv();
  const mode_t old_mask = umask(0);
  ASSERT_TRUE(env->AppendFile("vexocae.csv", "A\r\n", 0600));
  ASSERT_TRUE(env->AppendFile("vexocae.csv", "B\r\n", 0644));  // an existing file keeps its own
  umask(old_mask);
  EXPECT_EQ(Mode("vexocae.csv"), 0600);
  std::string text;
  ASSERT_TRUE(env->ReadFile("vexocae.csv", &text));
  EXPECT_EQ(text, "A\r\nB\r\n");
}

// The run's own lines: the first makes a new file, never an existing one
// or a link; later ones go only into that same file.
TEST(PosixAppendFileTest, OwnFileTakesOnlyTheFileItsFirstLineMade) {
  TempDir dir;
  Env* env = DefaultEnv();
  bool foreign = false;
  ASSERT_TRUE(env->WriteFile("planted.csv", "false\r\n", 0600));
  EXPECT_FALSE(env->AppendOwnFile("planted.csv", "A\r\n", 0600, Sync::kNone, true, &foreign));
  EXPECT_TRUE(foreign);
  ASSERT_EQ(symlink("elsewhere.csv", "link.csv"), 0);
  EXPECT_FALSE(env->AppendOwnFile("link.csv", "A\r\n", 0600, Sync::kNone, true, &foreign));
  EXPECT_TRUE(foreign);
  EXPECT_FALSE(std::filesystem::exists("elsewhere.csv"));

  ASSERT_TRUE(env->AppendOwnFile("own.csv", "A\r\n", 0600, Sync::kDurable, true, &foreign));
  EXPECT_FALSE(foreign);
  ASSERT_TRUE(env->AppendOwnFile("own.csv", "B\r\n", 0600, Sync::kNone, false, &foreign));
  std::string text;
  ASSERT_TRUE(env->ReadFile("own.csv", &text));
  EXPECT_EQ(text, "A\r\nB\r\n");
  EXPECT_EQ(Mode("own.csv"), 0600);
  // Replaced by another file (as another user in a shared folder would),
  // or removed: no later line goes there.
  std::filesystem::rename("own.csv", "kept.csv");
  ASSERT_TRUE(env->WriteFile("own.csv", "false\r\n", 0600));
  EXPECT_FALSE(env->AppendOwnFile("own.csv", "C\r\n", 0600, Sync::kNone, false, &foreign));
  EXPECT_TRUE(foreign);
  std::filesystem::remove("own.csv");
  EXPECT_FALSE(env->AppendOwnFile("own.csv", "C\r\n", 0600, Sync::kNone, false, &foreign));
  EXPECT_TRUE(foreign);
  EXPECT_FALSE(std::filesystem::exists("own.csv"));
  ASSERT_TRUE(env->ReadFile("kept.csv", &text));
  EXPECT_EQ(text, "A\r\nB\r\n");
}

TEST(PosixAppendFileTest, ALinkIsFollowedOnlyToAFileInsideItsFolder) {
  TempDir dir;
  Env* env = DefaultEnv();
  ASSERT_EQ(mkdir("out", 0700), 0);
  ASSERT_EQ(mkdir("out/old", 0700), 0);
  const std::string outside = dir.File("victim.txt");
  const struct {
    std::string target;
    bool followed;
  } cases[] = {
      {"kept.csv", true},      // beside the link
      {"old/kept.csv", true},  // in a folder below
      {dir.File("out/kept.csv"), true},
      {"../victim.txt", false},  // beside the output folder
      {outside, false},
      {"old/../../victim.txt", false},
      {"missing.csv", false},  // a link to no file: nothing is created
      {"../missing.txt", false},
  };
  const char* const real_files[] = {"out/kept.csv", "out/old/kept.csv", "victim.txt"};
  for (const auto& c : cases) {
    for (const char* name : real_files) ASSERT_TRUE(env->WriteFile(name, "before\r\n", 0640));
    std::filesystem::remove("out/vexoerro.txt");
    ASSERT_EQ(symlink(c.target.c_str(), "out/vexoerro.txt"), 0);
    EXPECT_EQ(env->AppendFile("out/vexoerro.txt", "line\r\n", 0600), c.followed) << c.target;
    if (!c.followed) {
      EXPECT_EQ(env->LastFileError(), 5) << c.target;
    }
    int changed = 0;
    for (const char* name : real_files) {
      std::string text;
      ASSERT_TRUE(env->ReadFile(name, &text));
      if (text != "before\r\n") ++changed;
    }
    EXPECT_EQ(changed, c.followed ? 1 : 0) << c.target;
    if (c.followed) {
      std::string through;
      EXPECT_TRUE(env->ReadFile("out/vexoerro.txt", &through));
      EXPECT_EQ(through, "before\r\nline\r\n") << c.target;
    }
    EXPECT_TRUE(std::filesystem::is_symlink("out/vexoerro.txt")) << c.target;
    EXPECT_FALSE(std::filesystem::exists("out/missing.csv")) << c.target;
    EXPECT_FALSE(std::filesystem::exists("missing.txt")) << c.target;
  }
}

TEST(PosixLockTest, SharedLockIsOpenToTheFolderWritersAndHeldOnce) {
  TempDir dir;
  Env* env = DefaultEnv();
  const mode_t old_mask = umask(022);
  // The lock file opens to exactly the classes of users who may write the
  // folder: one who may only read it cannot hold it.
  struct Case {
    mode_t folder;
    int lock;
  } cases[] = {{0755, 0600}, {02770, 0660}, {0775, 0660}, {01777, 0666}, {0777, 0666}};
  for (const Case& c : cases) {
    std::filesystem::remove_all("f");
    ASSERT_EQ(mkdir("f", 0700), 0);
    ASSERT_EQ(chmod("f", c.folder), 0);
    std::unique_ptr<FileLock> lock;
    ASSERT_EQ(env->LockShared("f/vexorec.lock", 0, &lock), LockState::kTaken) << c.folder;
    EXPECT_EQ(Mode("f/vexorec.lock"), c.lock) << c.folder;
  }
  umask(old_mask);
  ASSERT_EQ(chmod("f", 0755), 0);
  std::filesystem::remove("f/vexorec.lock");

  std::unique_ptr<FileLock> first;
  ASSERT_EQ(env->LockShared("f/vexorec.lock", 0, &first), LockState::kTaken);
  // Held by the open file: a second taker is refused, in this process too,
  // and so is another process with a lock of the classic kind.
  std::unique_ptr<FileLock> second;
  EXPECT_EQ(env->LockShared("f/vexorec.lock", 0, &second), LockState::kBusy);
  EXPECT_EQ(second, nullptr);
  first.reset();
  ASSERT_EQ(env->LockShared("f/vexorec.lock", 0, &second), LockState::kTaken);
  pid_t child = fork();
  if (child == 0) {
    int fd = open("f/vexorec.lock", O_RDWR);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    _exit(fcntl(fd, F_SETLK, &whole) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  second.reset();

  // A file of the user's that earlier versions left open to everyone
  // (0666) in a folder only its owner writes: a reader holding a read lock
  // on it does not keep the run out, as the run locks a new file, 0600.
  ASSERT_EQ(chmod("f/vexorec.lock", 0666), 0);
  int reader = open("f/vexorec.lock", O_RDONLY);
  struct flock read_lock {};
  read_lock.l_type = F_RDLCK;
  ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &read_lock), 0);
  std::unique_ptr<FileLock> after;
  EXPECT_EQ(env->LockShared("f/vexorec.lock", 0, &after), LockState::kTaken);
  EXPECT_EQ(Mode("f/vexorec.lock"), 0600);
  close(reader);
  after.reset();

  // A link, folder or FIFO at the name is never locked through, and said
  // to be foreign; a folder that is missing is no lock at all.
  std::filesystem::create_symlink("elsewhere", "f/link.lock");
  std::filesystem::create_directory("f/folder.lock");
  ASSERT_EQ(mkfifo("f/fifo.lock", 0666), 0);
  std::vector<std::string> foreign = {"f/link.lock", "f/folder.lock", "f/fifo.lock"};
  if (geteuid() == 0) {
    // A file of a user who may not write the folder.
    ASSERT_TRUE(env->WriteFile("f/nobodys.lock", "", 0666));
    ASSERT_EQ(chown("f/nobodys.lock", 65534, 65534), 0);
    foreign.push_back("f/nobodys.lock");
  }
  for (const std::string& name : foreign) {
    std::unique_ptr<FileLock> lock;
    EXPECT_EQ(env->LockShared(name, 0, &lock), LockState::kForeign) << name;
    EXPECT_EQ(env->LastFileError(), 5) << name;
  }
  std::unique_ptr<FileLock> none;
  EXPECT_EQ(env->LockShared("missing/vexorec.lock", 0, &none), LockState::kUnavailable);
  EXPECT_FALSE(std::filesystem::exists("f/elsewhere"));
  if (geteuid() == 0) {
    // The same user's file, in a folder that user may write, is used.
    ASSERT_EQ(chmod("f", 0777), 0);
    std::unique_ptr<FileLock> lock;
    EXPECT_EQ(env->LockShared("f/nobodys.lock", 0, &lock), LockState::kTaken);
  }
}

TEST(PosixAppendFileTest, ALineThatCannotBeWrittenWholeLeavesNothing) {
  TempDir dir;
  Env* env = DefaultEnv();
  ASSERT_TRUE(env->AppendFile("vexocae.csv", "A\r\n", 0600));
  // The disk fills up in the middle of the next line: the file size limit
  // lets three more bytes through.
  struct rlimit old_limit {};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 6;
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool appended = env->AppendFile("vexocae.csv", "0123456789\r\n", 0600);
  const int error = env->LastFileError();
  limit.rlim_cur = 0;
  const bool created = env->AppendFile("vexoerro.txt", "ERROR\r\n", 0600);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(appended);
  EXPECT_EQ(error, -1);  // EFBIG has no DOS number
  std::string text;
  ASSERT_TRUE(env->ReadFile("vexocae.csv", &text));
  EXPECT_EQ(text, "A\r\n");
  // A file the failed line created is not left behind empty.
  EXPECT_FALSE(created);
  EXPECT_FALSE(std::filesystem::exists("vexoerro.txt"));
}

TEST(PosixPrivateFolderTest, IsTheUsersAloneOrNone) {
  TempDir dir;
  ScopedVar cache("XDG_CACHE_HOME", nullptr);
  ScopedVar home("HOME", dir.path().c_str());
  Env* env = DefaultEnv();
  {
    ScopedVar runtime("XDG_RUNTIME_DIR", dir.File("run").c_str());
    ASSERT_EQ(mkdir(dir.File("run").c_str(), 0700), 0);
    EXPECT_EQ(env->PrivateFolder(), dir.File("run/vexorec/"));
    EXPECT_EQ(Mode(dir.File("run/vexorec")), 0700);
  }
  if (geteuid() == 0) {
    // Another user's runtime folder (the one the environment still names
    // after su without -), or another user's folder in the user's own:
    // the cache folder instead.
    ASSERT_EQ(chown(dir.File("run").c_str(), 65534, 65534), 0);
    ScopedVar runtime("XDG_RUNTIME_DIR", dir.File("run").c_str());
    EXPECT_EQ(env->PrivateFolder(), dir.File(".cache/vexorec/"));
    ASSERT_EQ(chown(dir.File("run").c_str(), 0, 0), 0);
    ASSERT_EQ(chown(dir.File("run/vexorec").c_str(), 65534, 65534), 0);
    EXPECT_EQ(env->PrivateFolder(), dir.File(".cache/vexorec/"));
  }
  ScopedVar runtime("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(env->PrivateFolder(), dir.File(".cache/vexorec/"));
  // Left open to others: closed again, and what others left inside is
  // gone.
  ASSERT_EQ(chmod(dir.File(".cache/vexorec").c_str(), 0777), 0);
  ASSERT_TRUE(env->WriteFile(dir.File(".cache/vexorec/mine"), "x", 0600));
  std::vector<std::string> left;
  if (geteuid() == 0) {
    for (const char* name : {"seal.key.lock", "ticket.tkt", "link", "folder"}) {
      const std::string path = dir.File(".cache/vexorec/") + name;
      if (std::string(name) == "link") {
        ASSERT_EQ(symlink("mine", path.c_str()), 0);
      } else if (std::string(name) == "folder") {
        ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
      } else {
        ASSERT_TRUE(env->WriteFile(path, "", 0666));
      }
      ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
      left.push_back(path);
    }
  }
  EXPECT_EQ(env->PrivateFolder(), dir.File(".cache/vexorec/"));
  EXPECT_EQ(Mode(dir.File(".cache/vexorec")), 0700);
  for (const std::string& path : left) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_TRUE(std::filesystem::exists(dir.File(".cache/vexorec/mine")));
  // A link in its place, or a folder of another user: none.
  std::filesystem::rename(dir.File(".cache/vexorec"), dir.File("elsewhere"));
  std::filesystem::create_directory_symlink(dir.File("elsewhere"), dir.File(".cache/vexorec"));
  EXPECT_EQ(env->PrivateFolder(), "");
  if (geteuid() == 0) {
    std::filesystem::remove(dir.File(".cache/vexorec"));
    std::filesystem::rename(dir.File("elsewhere"), dir.File(".cache/vexorec"));
    ASSERT_EQ(chown(dir.File(".cache/vexorec").c_str(), 65534, 65534), 0);
    EXPECT_EQ(env->PrivateFolder(), "");
  }
}

// A file the user's runs read back is read only when it is a regular file
// of the user's that no one else may write; anything else at the name
// (missing aside) is reported as planted and not read.
// A file longer than the read's bound (here a sparse terabyte, which a
// read that reserved its size could not hold) is refused without being
// held, as file too large; one of exactly the bound is read.
TEST(PosixReadFileTest, AFileLongerThanTheBoundIsRefused) {
  TempDir dir;
  Env* env = DefaultEnv();
  ASSERT_TRUE(env->WriteFile("exact", std::string(1000, 'x'), 0600));
  int fd = open("huge", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{1} << 40), 0);
  close(fd);
  std::string content;
  EXPECT_TRUE(env->ReadFile("exact", &content, 1000));
  EXPECT_EQ(content.size(), 1000u);
  EXPECT_TRUE(env->ReadOwnFile("exact", &content, nullptr, 1000));
  for (const char* name : {"exact", "huge"}) {
    content = "left";
    EXPECT_FALSE(env->ReadFile(name, &content, 999)) << name;
    EXPECT_EQ(env->LastFileError(), kDosFileTooLarge) << name;
    EXPECT_EQ(content, "") << name;
    bool planted = true;
    EXPECT_FALSE(env->ReadOwnFile(name, &content, &planted, 999)) << name;
    EXPECT_EQ(env->LastFileError(), kDosFileTooLarge) << name;
    EXPECT_FALSE(planted) << name;
  }
  // With no bound of its own a read still has one.
  EXPECT_FALSE(env->ReadFile("huge", &content));
  EXPECT_EQ(env->LastFileError(), kDosFileTooLarge);
}

TEST(PosixReadOwnFileTest, ReadsOnlyTheUsersOwnFile) {
  TempDir dir;
  Env* env = DefaultEnv();
  ASSERT_TRUE(env->WriteFile("mine", "ticket", 0600));
  std::string content;
  bool planted = true;
  EXPECT_TRUE(env->ReadOwnFile("mine", &content, &planted));
  EXPECT_EQ(content, "ticket");
  EXPECT_FALSE(planted);
  EXPECT_FALSE(env->ReadOwnFile("missing", &content, &planted));
  EXPECT_FALSE(planted);

  ASSERT_TRUE(env->WriteFile("group", "x", 0620));
  ASSERT_TRUE(env->WriteFile("others", "x", 0602));
  ASSERT_EQ(symlink("mine", "link"), 0);
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  ASSERT_EQ(mkdir("folder", 0700), 0);
  std::vector<std::string> foreign = {"group", "others", "link", "fifo", "folder"};
  if (geteuid() == 0) {
    ASSERT_TRUE(env->WriteFile("nobodys", "x", 0600));
    ASSERT_EQ(chown("nobodys", 65534, 65534), 0);
    foreign.push_back("nobodys");
  }
  for (const std::string& name : foreign) {
    content = "left";
    planted = false;
    EXPECT_FALSE(env->ReadOwnFile(name, &content, &planted)) << name;
    EXPECT_TRUE(planted) << name;
    EXPECT_EQ(content, "") << name;
  }
}

TEST(PosixLockTest, FileLockIsExclusiveWhileHeldAndWaitsABoundedTime) {
  TempDir dir;
  Env* env = DefaultEnv();
  std::unique_ptr<FileLock> held;
  ASSERT_EQ(env->LockFile("work.lock", 0, &held), LockState::kTaken);
  EXPECT_EQ(Mode("work.lock"), 0600);
  auto try_lock = [] {
    int fd = open("work.lock", O_RDWR);
    bool got = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return got;
  };
  EXPECT_FALSE(try_lock());
  // Another taker gives up once its wait is over.
  std::unique_ptr<FileLock> second;
  EXPECT_EQ(env->LockFile("work.lock", 1, &second), LockState::kBusy);
  EXPECT_EQ(second, nullptr);
  held.reset();
  EXPECT_TRUE(try_lock());

  // Only a regular file of the user's that no one else may open is locked:
  // one another user could hold never makes the run wait.
  ASSERT_TRUE(env->WriteFile("open.lock", "", 0644));
  std::filesystem::create_symlink("elsewhere", "link.lock");
  std::filesystem::create_directory("folder.lock");
  ASSERT_EQ(mkfifo("fifo.lock", 0600), 0);
  std::vector<std::string> foreign = {"open.lock", "link.lock", "folder.lock", "fifo.lock"};
  if (geteuid() == 0) {
    ASSERT_TRUE(env->WriteFile("nobodys.lock", "", 0600));
    ASSERT_EQ(chown("nobodys.lock", 65534, 65534), 0);
    foreign.push_back("nobodys.lock");
  }
  for (const std::string& name : foreign) {
    std::unique_ptr<FileLock> lock;
    EXPECT_EQ(env->LockFile(name, 0, &lock), LockState::kForeign) << name;
    EXPECT_EQ(env->LastFileError(), 5) << name;
  }
  EXPECT_FALSE(std::filesystem::exists("elsewhere"));
}

// Writes an executable shell script that prints `word` and what it read.
void WriteScript(const std::string& path, const std::string& word) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "#!/bin/sh\necho %s; exec /bin/cat\n", word.c_str());
  fclose(f);
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

TEST(PosixProcessTest, ProgramsAreFoundInAbsolutePathFoldersOnly) {
  TempDir dir;
  // Planted where a search that trusts the working folder would look first.
  WriteScript(dir.File("planted-tool"), "planted");
  WriteScript(dir.File("rel/planted-tool"), "planted");
  WriteScript(dir.File("abs/planted-tool"), "installed");
  Env* env = DefaultEnv();
  {
    ScopedVar path("PATH", (".::rel:" + dir.File("abs")).c_str());
    ProcessResult r = env->RunProcess({"planted-tool"}, "secret\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "installed\nsecret\n");
  }
  {
    ScopedVar path("PATH", ".::rel");
    EXPECT_EQ(env->RunProcess({"planted-tool"}, "secret\n").exit_code, -1);
  }
  // A name with a folder is the caller's own choice of file.
  EXPECT_EQ(env->RunProcess({"./planted-tool"}).out, "planted\n");
}

// Variables handed to a child replace those of the same name; the rest of
// the environment goes with them; this process's own stays as it was.
TEST(PosixProcessTest, ChildrenGetTheAddedVariables) {
  ScopedVar kept("VEXOREC_TEST_KEPT", "kept");
  ScopedVar replaced("VEXOREC_TEST_SECRET", "old");
  ProcessResult r = DefaultEnv()->RunProcess(
      {"/bin/sh", "-c",
       "printf '%s %s %s' \"$VEXOREC_TEST_KEPT\" \"$VEXOREC_TEST_SECRET\" "
       "\"$VEXOREC_TEST_NEW\""},
      "", {{"VEXOREC_TEST_SECRET", "secret"}, {"VEXOREC_TEST_NEW", "new"}});
  EXPECT_EQ(r.out, "kept secret new");
  EXPECT_STREQ(getenv("VEXOREC_TEST_SECRET"), "old");
}

}  // namespace
}  // namespace vexorec
