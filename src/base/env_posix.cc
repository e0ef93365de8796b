// SPDX-License-Identifier: Apache-2.0
// The real machine behind Env.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <openssl/crypto.h>

#include "base/box_backend.h"
#include "base/curl_client.h"
#include "base/env.h"
#include "base/kill_point.h"
#include "base/program_search.h"
#include "base/sealed_file.h"
#include "base/temp_names.h"
#include "base/tls_session_file.h"

extern char** environ;

namespace vexorec {

namespace {

DateTime FromTm(const std::tm& tm, int ms) {
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min,         tm.tm_sec,     ms};
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// "folder/" (or "") and the name after the last '/'.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Flushes the folder `folder` ("" or "dir/") names, so that an entry a
// create or rename made in it survives a power cut.
bool SyncFolder(const std::string& folder) {
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `fd`, just opened at `path`, is the file of that name or, when
// the name is a symlink, its target lies in the name's folder or below.
bool StaysInFolder(const std::string& path, int fd) {
  struct stat opened {};
  struct stat named {};
  if (fstat(fd, &opened) != 0 || lstat(path.c_str(), &named) != 0) return false;
  if (!S_ISLNK(named.st_mode)) return SameFile(named, opened);
  const std::string folder = SplitPath(path).first;
  char real_folder[PATH_MAX], target[PATH_MAX];
  struct stat resolved {};
  if (!realpath(folder.empty() ? "." : folder.c_str(), real_folder) ||
      !realpath(path.c_str(), target) || stat(target, &resolved) != 0 ||
      !SameFile(resolved, opened)) {
    return false;
  }
  std::string inside = real_folder;
  if (inside.back() != '/') inside += '/';
  return std::string_view(target).starts_with(inside);
}

// Reads what is left of the open file `fd` into *out; false on a read
// error.
bool ReadRest(int fd, std::string* out, size_t max_bytes) {
  out->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (static_cast<size_t>(n) > max_bytes - out->size()) {
      out->clear();
      out->shrink_to_fit();
      errno = EOVERFLOW;  // too large to read (EFBIG is a write's)
      return false;
    }
    out->append(buf, static_cast<size_t>(n));
  }
}

class PosixFileLock : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { close(fd_); }  // Closing releases the lock.

 private:
  int fd_;
};

// True once the monotonic clock has reached `deadline`.
bool Passed(const timespec& deadline) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > deadline.tv_sec ||
         (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// True when the user `uid` may write a folder of status `folder`, by its
// permission bits (the owner's bits for its owner, the group's for a
// member of its group, the others' for anyone else).
bool MayWriteFolder(uid_t uid, const struct stat& folder) {
  if (uid == 0) return true;
  if (uid == folder.st_uid) return (folder.st_mode & S_IWUSR) != 0;
  if (folder.st_mode & S_IWOTH) return true;
  if (!(folder.st_mode & S_IWGRP)) return false;
  passwd* pw = getpwuid(uid);
  if (!pw) return false;
  if (pw->pw_gid == folder.st_gid) return true;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<size_t>(count));
  return std::find(groups.begin(), groups.end(), folder.st_gid) != groups.end();
}

// The mode of a shared lock file in a folder of status `folder`: read and
// write for the classes of users who may write the folder.
mode_t SharedLockMode(const struct stat& folder) {
  mode_t mode = 0600;
  if (folder.st_mode & S_IWGRP) mode |= 0060;
  if (folder.st_mode & S_IWOTH) mode |= 0006;
  return mode;
}

// Creates the lock file at `path` (or, with `replace`, a new one renamed
// over the name) with exactly `mode`; -1 when it cannot.
int CreateSharedLockFile(const std::string& path, mode_t mode, bool replace) {
  const std::string name = replace ? path + "." + std::to_string(getpid()) + ".vexorec-lock" : path;
  int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  if (fchmod(fd, mode) != 0 || (replace && rename(name.c_str(), path.c_str()) != 0)) {
    const int error = errno;
    if (replace) unlink(name.c_str());
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Opens the lock file of a shared folder for writing (a write lock needs
// it), as Env::LockShared tells: -1 with errno set when it cannot, -2 when
// what is at the name is not a file the lock may trust.
int OpenSharedLockFile(const std::string& path) {
  struct stat folder {};
  const std::string parent = SplitPath(path).first;
  if (stat(parent.empty() ? "." : parent.c_str(), &folder) != 0) return -1;
  const mode_t mode = SharedLockMode(folder);
  int fd = CreateSharedLockFile(path, mode, false);
  if (fd >= 0 || errno != EEXIST) return fd;
  fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ELOOP && errno != ENXIO && errno != EISDIR) return -1;
    errno = EACCES;
    return -2;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !MayWriteFolder(st.st_uid, folder)) {
    close(fd);
    errno = EACCES;
    return -2;
  }
  if (st.st_uid != geteuid() || (st.st_mode & 07777 & ~mode) == 0) return fd;
  // A file of the user's open to more than the folder's writers: whoever
  // opened it may hold it, so a new one takes its name.
  const int replaced = CreateSharedLockFile(path, mode, true);
  if (replaced < 0) return fd;
  close(fd);
  return replaced;
}

// Tries once for a write lock on the whole file: 0 when taken, EAGAIN or
// EACCES while another holds it, another errno when locks cannot be had
// (ENOLCK: no lock service on a network folder).
int TryRecordLock(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
  // Held by the open file, not the process: nothing else this process
  // opens and closes on the file lets it go.
  if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return 0;
  if (errno != EINVAL) return errno;
  whole.l_pid = 0;
#endif
  if (fcntl(fd, F_SETLK, &whole) == 0) return 0;
  return errno;
}

class PosixEnv : public Env {
 public:
  PosixEnv() = default;

  DateTime Now() override {
    if (auto fixed = FixedNow()) return *fixed;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    localtime_r(&tv.tv_sec, &tm);
    return FromTm(tm, static_cast<int>(tv.tv_usec / 1000));
  }

  int UtcOffsetMinutes(const DateTime& local) override {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    tm.tm_isdst = -1;
    const time_t at = mktime(&tm);
    std::tm back{};
    if (at == static_cast<time_t>(-1) || localtime_r(&at, &back) == nullptr) return 0;
    return static_cast<int>(back.tm_gmtoff / 60);
  }

  std::string GetEnv(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
  }

  bool FileExists(const std::string& path) override {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }

  int64_t FileSize(const std::string& path) override {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return -1;
    return st.st_size;
  }

  bool ModTime(const std::string& path, DateTime* out) override {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    std::tm tm{};
    localtime_r(&st.st_mtim.tv_sec, &tm);
    *out = FromTm(tm, static_cast<int>(st.st_mtim.tv_nsec / 1000000));
    return true;
  }

  int DeleteFile(const std::string& path) override {
    KillPoint();
    if (unlink(path.c_str()) == 0) return 0;
    return DosErrorFromErrno(errno);
  }

  int LastFileError() override { return DosErrorFromErrno(errno); }

  bool ReadFileBounded(const std::string& path, std::string* out, size_t max_bytes) override {
    out->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      errno = EISDIR;
      return false;
    }
    // The size reserves room only when it is within the bound; the read
    // itself stops at the bound whatever the size said.
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= max_bytes) {
      out->reserve(static_cast<size_t>(st.st_size));
    }
    const bool ok = ReadRest(fd, out, max_bytes);
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
  }

  bool ReadOwnFileBounded(const std::string& path, std::string* out, size_t max_bytes,
                          bool* planted) override {
    if (planted) *planted = false;
    out->clear();
    // Never through a symlink (ELOOP: the name itself is one), and never
    // waiting on a FIFO someone put at the name.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (planted) *planted = errno == ELOOP;
      return false;
    }
    struct stat st {};
    const bool own = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                     (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    const bool ok = own && ReadRest(fd, out, max_bytes);
    const int error = errno;
    close(fd);
    errno = error;
    if (planted) *planted = !own;
    if (!ok) out->clear();
    return ok;
  }

  bool WriteFile(const std::string& path, const std::string& data, int mode, Sync sync) override {
    return WriteFileParts(path, {data}, mode, sync);
  }

  bool WriteFileParts(const std::string& path, std::initializer_list<std::string_view> parts,
                      int mode, Sync sync) override {
    KillPoint();
    const auto [folder, name] = SplitPath(path);
    if (name.empty()) return false;
    SweepOnce(folder);
    // A name a dead process with this pid left is passed over.
    std::string temp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
      temp = folder + TempName(name, getpid(), ++temp_count_);
      fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(mode));
      if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // Exactly `mode`, whatever the umask.
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
    for (std::string_view part : parts) ok = ok && WriteAll(fd, part.data(), part.size());
    const bool durable = sync == Sync::kDurable;
    ok = ok && (!durable || fsync(fd) == 0);
    ok = close(fd) == 0 && ok;
    if (ok) KillPoint();
    if (ok && rename(temp.c_str(), path.c_str()) == 0) {
      // The new name is the folder's: flushed so that a power cut cannot
      // bring back the old file, or none.
      if (!durable || SyncFolder(folder)) return true;
      return false;
    }
    unlink(temp.c_str());
    return false;
  }

  bool AppendFile(const std::string& path, const std::string& data, int mode, Sync sync) override {
    KillPoint();
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && !StaysInFolder(path, fd)) {
      close(fd);
      errno = EACCES;
      return false;
    }
    bool created = false;
    if (fd < 0) {
      // Never through a symlink: one that led to an existing file inside
      // the folder was opened above.
      fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(mode));
      if (fd < 0) {
        if (errno == ELOOP) errno = EACCES;
        return false;
      }
      created = true;
      fchmod(fd, static_cast<mode_t>(mode));  // exactly `mode`, whatever the umask
    }
    return AppendToOpen(fd, path, data, created, sync);
  }

  bool AppendOwnFile(const std::string& path, const std::string& data, int mode, Sync sync,
                     bool first, bool* foreign) override {
    KillPoint();
    *foreign = false;
    auto made = own_appends_.find(path);
    if (first || made == own_appends_.end()) {
      // The first line: a new file, never an existing one or a link.
      int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
      if (fd < 0) {
        *foreign = errno == EEXIST;
        if (*foreign) errno = EACCES;
        return false;
      }
      fchmod(fd, static_cast<mode_t>(mode));  // exactly `mode`, whatever the umask
      struct stat st {};
      fstat(fd, &st);
      const bool ok = AppendToOpen(fd, path, data, /*created=*/true, sync);
      if (ok) own_appends_[path] = {st.st_dev, st.st_ino};
      return ok;
    }
    // Later lines: only to the file the first one made, still the user's
    // alone, never through a link.
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const bool same = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      st.st_dev == made->second.first && st.st_ino == made->second.second &&
                      st.st_uid == geteuid() && st.st_nlink == 1 &&
                      (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (!same) {
      // Gone, or another file in its place: no longer the run's.
      *foreign = true;
      if (fd >= 0) close(fd);
      errno = EACCES;
      return false;
    }
    return AppendToOpen(fd, path, data, /*created=*/false, sync);
  }

  bool MakeDirs(const std::string& path) override {
    KillPoint();
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
      if (i == path.size() || path[i] == '/') {
        if (!partial.empty()) mkdir(partial.c_str(), 0755);
      }
      if (i < path.size()) partial += path[i];
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                           const EnvironmentAdditions& extra_env) override;

  LockState LockShared(const std::string& path, int wait_seconds,
                       std::unique_ptr<FileLock>* lock) override {
    KillPoint();
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += wait_seconds > 0 ? wait_seconds : 0;
    for (;;) {
      int fd = OpenSharedLockFile(path);
      if (fd == -2) return LockState::kForeign;
      if (fd < 0) return LockState::kUnavailable;
      int error;
      while ((error = TryRecordLock(fd)) == EAGAIN || error == EACCES) {
        if (Passed(deadline)) {
          close(fd);
          return LockState::kBusy;
        }
        timespec pause{0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
      if (error != 0) {
        close(fd);
        errno = error;
        return LockState::kUnavailable;
      }
      // A holder that removed the file while this run waited on it: the
      // lock that counts is the one on the file the name gives now.
      struct stat held {};
      struct stat named {};
      if (fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(held, named)) {
        *lock = std::make_unique<PosixFileLock>(fd);
        return LockState::kTaken;
      }
      close(fd);
      if (Passed(deadline)) return LockState::kBusy;
    }
  }

  LockState LockFile(const std::string& path, int wait_seconds,
                     std::unique_ptr<FileLock>* lock) override {
    KillPoint();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != ELOOP && errno != ENXIO && errno != EISDIR) return LockState::kUnavailable;
      errno = EACCES;
      return LockState::kForeign;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
      close(fd);
      errno = EACCES;
      return LockState::kForeign;
    }
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += wait_seconds > 0 ? wait_seconds : 0;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || Passed(deadline)) {
        const int error = errno;
        close(fd);
        errno = error;
        return error == EWOULDBLOCK ? LockState::kBusy : LockState::kUnavailable;
      }
      timespec pause{0, 100 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    *lock = std::make_unique<PosixFileLock>(fd);
    return LockState::kTaken;
  }

  HostVersion GetHostVersion() override {
    HostVersion v;
    utsname u{};
    if (uname(&u) == 0) std::sscanf(u.release, "%ld.%ld.%ld", &v.major, &v.minor, &v.build);
    return v;
  }

  std::string ExecutablePath() override {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    return std::string(buf, static_cast<size_t>(n));
  }

  std::string CurrentDir() override {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
  }

  std::string HostName() override {
    char buf[256] = {};
    gethostname(buf, sizeof buf - 1);
    return buf;
  }

  std::string UserName() override {
    passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_name : "";
  }

  bool CanAnswer() override { return Backend()->CanAnswer(); }

  bool ShowBox(BoxKind kind, const std::string& caption, const std::string& text) override {
    return Backend()->Show(kind, caption, text);
  }

  void Beep() override { Backend()->Beep(); }

  HttpResponse HttpPost(const HttpRequest& request) override {
    KillPoint();
    HttpResponse response = http_.Post(request);
    KillPoint();
    return response;
  }

  void UseTlsSessionFile(const std::string& session_file,
                         const std::string& certificate_bytes) override {
    if (session_file == session_file_) return;
    session_file_ = session_file;
    session_binding_ = TlsSessionBinding(certificate_bytes);
    // Only a file sealed by this user's runs is imported: a session decides
    // whom the next connection trusts.
    ReadSealedFile(this, session_file_, &session_content_);
    http_.ImportSessions(DecodeTlsSessions(session_content_, session_binding_, time(nullptr)));
    exchanges_at_import_ = http_.exchanges();
  }

  void SaveTlsSessions() override {
    if (session_file_.empty() || http_.exchanges() == exchanges_at_import_) return;
    std::string content = EncodeTlsSessions(session_binding_, http_.ExportSessions());
    // Sessions that were resumed as they are need no new file.
    if (content != session_content_) WriteSealedFile(this, session_file_, content);
    session_content_ = content;
    exchanges_at_import_ = http_.exchanges();
    http_.CloseConnections();
  }

 private:
  CurlClient http_;
  // The TLS session file in use ("" when none), the binding of its
  // sessions, its content as read, and the exchanges made before.
  std::string session_file_;
  std::string session_binding_;
  std::string session_content_;
  int exchanges_at_import_ = 0;

  // Appends `data` to the open `fd` (the file at `path`, made by this
  // call when `created`) and closes it, as AppendFile promises: whole and
  // (when durable) flushed with a new file's folder entry, or nothing of
  // it stays.
  static bool AppendToOpen(int fd, const std::string& path, const std::string& data, bool created,
                           Sync sync) {
    const bool durable = sync == Sync::kDurable;
    const off_t before = lseek(fd, 0, SEEK_END);
    bool ok = before >= 0 && WriteAll(fd, data.data(), data.size()) && (!durable || fsync(fd) == 0);
    // A file this call made is found after a power cut only when its
    // folder's entry reached the disk too.
    ok = ok && (!durable || !created || SyncFolder(SplitPath(path).first));
    if (!ok) {
      // Nothing of a line that did not reach the disk whole may stay for a
      // reader to take as complete.
      const int error = errno;
      if (created) {
        unlink(path.c_str());
      } else if (before >= 0 && ftruncate(fd, before) == 0 && durable) {
        fsync(fd);
      }
      close(fd);
      errno = error;
      return false;
    }
    if (close(fd) == 0) return true;
    const int error = errno;
    if (created) unlink(path.c_str());
    errno = error;
    return false;
  }

  // The folders the private folder may live in, in the order they are
  // tried: $XDG_RUNTIME_DIR, $XDG_CACHE_HOME and the .cache folder of $HOME
  // (of the account's home when HOME is unset), each when absolute (the
  // cache folders made 0700 when missing).
  std::vector<std::string> PrivateFolderBases() {
    std::vector<std::string> bases;
    auto add = [&](const std::string& base, bool make) {
      if (base.empty() || base[0] != '/') return;
      if (std::find(bases.begin(), bases.end(), base) != bases.end()) return;
      if (make) mkdir(base.c_str(), 0700);
      bases.push_back(base);
    };
    add(GetEnv("XDG_RUNTIME_DIR"), false);
    add(GetEnv("XDG_CACHE_HOME"), true);
    std::string home = GetEnv("HOME");
    if (home.empty()) {
      passwd* pw = getpwuid(geteuid());
      if (pw && pw->pw_dir) home = pw->pw_dir;
    }
    if (!home.empty()) add(home + "/.cache", true);
    return bases;
  }

  // Opens `folder` (made 0700 when missing, never through a symlink) when
  // it and the folder it is in are this user's, and it can be closed to
  // everyone else; else -1. *was_open tells whether others could reach it
  // until then.
  static int OpenOwnFolder(const std::string& base, const std::string& folder, bool* was_open) {
    struct stat parent {};
    if (stat(base.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode) ||
        parent.st_uid != geteuid()) {
      return -1;
    }
    mkdir(folder.c_str(), 0700);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    *was_open = false;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() ||
        ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)) {
      close(fd);
      return -1;
    }
    *was_open = (st.st_mode & 077) != 0;
    return fd;
  }

  // Removes what another user left in the open private folder `fd`: every
  // entry not owned by this user (an empty folder of theirs too). Such an
  // entry can only come from a time the folder was open to others; a lock
  // file of theirs there would keep the run waiting, a file of theirs
  // would be read as a planted one.
  static void DiscardForeignEntries(int fd) {
    const int listing = dup(fd);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
      if (listing >= 0) close(listing);
      return;
    }
    std::vector<std::pair<std::string, bool>> foreign;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (st.st_uid != geteuid()) foreign.emplace_back(name, S_ISDIR(st.st_mode));
    }
    closedir(dir);
    for (const auto& [name, folder] : foreign) {
      unlinkat(fd, name.c_str(), folder ? AT_REMOVEDIR : 0);
    }
  }

 public:
  // The first of PrivateFolderBases whose "vexorec" folder is the user's
  // own; what others left inside is discarded when it is closed to them,
  // and the first time the process uses it (a folder an earlier version
  // closed kept what others had left).
  std::string PrivateFolder() override {
    for (const std::string& base : PrivateFolderBases()) {
      const std::string folder = base + "/vexorec";
      bool was_open = false;
      const int fd = OpenOwnFolder(base, folder, &was_open);
      if (fd < 0) continue;
      if (cleared_.insert(folder).second || was_open) DiscardForeignEntries(fd);
      close(fd);
      return folder + "/";
    }
    return "";
  }

 private:
  // Removes, once per folder and run, the temporary files of WriteFile that
  // a killed run of this user left behind: the name pattern, a regular file
  // of ours, its writer no longer running and untouched for a minute (so
  // that a writer this process cannot see, on another machine or in another
  // pid namespace, is not disturbed).
  void SweepOnce(const std::string& folder) {
    const char* name = folder.empty() ? "." : folder.c_str();
    char real[PATH_MAX];
    if (!realpath(name, real) || !swept_.insert(real).second) return;
    DIR* dir = opendir(real);
    if (!dir) return;
    const time_t now = time(nullptr);
    while (dirent* entry = readdir(dir)) {
      long pid = TempWriterPid(entry->d_name);
      if (pid <= 0 || pid == getpid()) continue;
      struct stat st {};
      if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || now - st.st_mtime < 60) continue;
      if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
  }

  // Chosen on the first box, so that a run that shows none never opens the
  // terminal.
  BoxBackend* Backend() {
    if (!box_backend_) box_backend_ = MakeBoxBackend(this);
    return box_backend_.get();
  }

  std::unique_ptr<BoxBackend> box_backend_;
  std::set<std::string> swept_;
  // The private folders already cleared of what others left (see
  // PrivateFolder).
  std::set<std::string> cleared_;
  // The files AppendOwnFile made, by path: their device and inode.
  std::map<std::string, std::pair<dev_t, ino_t>> own_appends_;
  unsigned long temp_count_ = 0;
};

// The file a child program is started from: `name` itself when it holds a
// folder, else the first executable regular file of that name in PATH's
// absolute folders (the C library's default list when PATH is unset); ""
// when there is none.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  for (const std::string& folder :
       AbsoluteSearchFolders(path ? path : "/bin:/usr/bin", PathRules::kPosix)) {
    std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

// This process's environment with `extra` added, each replacing a
// variable of its name.
std::vector<std::string> ChildEnvironment(const EnvironmentAdditions& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& variable) {
      return text.size() > variable.first.size() && text[variable.first.size()] == '=' &&
             text.substr(0, variable.first.size()) == variable.first;
    });
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

ProcessResult PosixEnv::RunProcess(const std::vector<std::string>& argv, const std::string& input,
                                   const EnvironmentAdditions& extra_env) {
  ProcessResult result;
  if (argv.empty()) return result;
  const std::string program = FindProgram(argv[0]);
  if (program.empty()) return result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(extra_env);
  std::vector<char*> variables;
  for (auto& entry : environment) variables.push_back(entry.data());
  variables.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), variables.data());
  // The copies may hold a secret.
  for (auto& entry : environment) OPENSSL_cleanse(entry.data(), entry.size());
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }
  // Feed the input and drain both outputs together so that no pipe fills.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string* sinks[2] = {&result.out, &result.err};
  while (fds[0] >= 0 || fds[1] >= 0 || in_fd >= 0) {
    pollfd p[3];
    int n = 0;
    for (int i = 0; i < 2; ++i) p[n++] = pollfd{fds[i], POLLIN, 0};
    p[n++] = pollfd{in_fd, POLLOUT, 0};
    if (poll(p, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[8192];
      ssize_t got = read(fds[i], buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i]);
        fds[i] = -1;
      }
    }
    if (in_fd >= 0 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(in_fd, input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      if (put < 0 && errno != EINTR) written = input.size();
      if (written >= input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Older C libraries report a failed exec as exit code 127 from the child.
  return result;
}

}  // namespace

Env* DefaultEnv() {
  static PosixEnv* env = new PosixEnv;
  return env;
}

}  // namespace vexorec
