// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "files.h"

namespace afipsim {

// Implements whole-file reads and writes and the folder calls on POSIX system calls. A write fills
// a temporary file beside the target and takes the target's place by rename; once that file is
// open, a failure removes it again. Failures are reported as false or an empty string, and
// LastErrorText describes whatever errno holds when it is called.
bool ReadFile(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
  close(fd);
  // read gives 0 at the end of the file and -1 on an error; after an error *out keeps the part
  // already read.
  return n == 0;
}

bool WriteFile(const std::string& path, const std::string& data, bool secret) {
  // A name of this process's own, made here (O_EXCL) with the final mode:
  // never an older file reused with a looser one.
  static std::atomic<unsigned> serial{0};
  std::string tmp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(serial++);
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const mode_t mode = secret ? 0600 : 0644;
  int fd = open(tmp.c_str(), flags, mode);
  // A leftover from an earlier process with the same id is removed and the creation tried once
  // more, still with O_EXCL.
  if (fd < 0 && errno == EEXIST && unlink(tmp.c_str()) == 0) fd = open(tmp.c_str(), flags, mode);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) {
      close(fd);
      unlink(tmp.c_str());
      return false;
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool MakePrivateDirs(const std::string& dir) {
  // For "a/b/c" this makes "a", "a/b" and "a/b/c" in turn. Starting at 1 skips the empty name
  // before a leading slash.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string partial = dir.substr(0, i);
    if (!FileExists(partial) && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string AbsolutePath(const std::string& path) {
  char* abs = realpath(path.c_str(), nullptr);
  if (abs == nullptr) return "";
  std::string out = abs;
  free(abs);
  return out;
}

std::string LastErrorText() { return std::strerror(errno); }

}  // namespace afipsim
