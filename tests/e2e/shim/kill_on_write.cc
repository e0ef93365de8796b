// SPDX-License-Identifier: Apache-2.0
// Preloaded into a vexorec run by the end-to-end tests to kill it in the
// middle of writing a file: the first write(2) into a regular file whose
// buffer holds the text of KILL_ON_WRITE writes half of it, then the process
// gets SIGKILL, as a run killed by a power cut, an operator or a time-out
// would be. Writes into sockets and pipes (the TLS records of an exchange
// may hold any byte) go through untouched.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool IsRegularFile(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  using WriteFunction = ssize_t (*)(int, const void*, size_t);
  static const WriteFunction real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  const char* marker = std::getenv("KILL_ON_WRITE");
  if (marker && *marker && size > 0 && memmem(data, size, marker, std::strlen(marker)) &&
      IsRegularFile(fd)) {
    real(fd, data, size / 2);
    kill(getpid(), SIGKILL);
  }
  return real(fd, data, size);
}
