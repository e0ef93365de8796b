// SPDX-License-Identifier: Apache-2.0
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "sockets.h"

namespace afipsim {

namespace {

// The port a socket is bound to, or -1 when it is not an Internet socket.
int LocalPort(int fd) {
  // sockaddr_storage has room for either address family, and the family decides which view is
  // read.
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // Fails for files and pipes, which therefore yield -1 and match no port.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return -1;
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  return -1;
}

// A failed query counts as not listening.
bool IsListening(int fd) {
  int on = 0;
  socklen_t len = sizeof on;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on != 0;
}

}  // namespace

const bool kFindsAcceptedSockets = true;

// cpp-httplib does not hand its accepted sockets out, so they are found
// among the process's descriptors; each candidate is checked again on the
// copy, which cannot change under us.
std::vector<FoundSocket> FindNewConnections(int port, const std::vector<uint64_t>& known) {
  std::vector<FoundSocket> found;
  // Linux lists one entry here per open descriptor, named by its number. If the folder cannot be
  // opened, the result is empty.
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return found;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    // The entries . and .. are dropped because strtol stops at the dot. The listing's own
    // descriptor is skipped too.
    if (*end != '\0' || fd == dirfd(dir) || LocalPort(static_cast<int>(fd)) != port) continue;
    // Another thread may close the descriptor after the check above and its number may be reused,
    // so the verdict below rests on the copy alone.
    int copy = fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) continue;
    struct stat st;
    bool wanted = fstat(copy, &st) == 0 && S_ISSOCK(st.st_mode) && LocalPort(copy) == port &&
                  !IsListening(copy);
    // Duplicates of a socket share its inode, so a known connection is recognised although each
    // copy has a new number.
    for (uint64_t inode : known) wanted = wanted && inode != st.st_ino;
    if (wanted) {
      found.push_back({copy, static_cast<uint64_t>(st.st_ino)});
    } else {
      // A rejected copy left open would leak and hold its socket open.
      close(copy);
    }
  }
  closedir(dir);
  return found;
}

void ReleaseSocket(SocketHandle handle) { close(static_cast<int>(handle)); }

// shutdown acts on the connection itself, so calling it on a copy also wakes a reader that uses
// another descriptor of the same socket.
void ShutdownSocket(SocketHandle handle) { shutdown(static_cast<int>(handle), SHUT_RDWR); }

bool SocketPeer(SocketHandle handle, std::string* addr, int* port) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
    return false;
  }
  if (ss.ss_family == AF_INET) *port = ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  if (ss.ss_family == AF_INET6) *port = ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  char host[NI_MAXHOST] = "";
  // NI_NUMERICHOST gives the address as digits, without a name lookup.
  if (getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, host, sizeof host, nullptr, 0,
                  NI_NUMERICHOST) == 0) {
    *addr = host;
  }
  return true;
}

// Gives the descriptor itself, not a copy, so the caller does not own it.
SocketHandle FindPeerSocket(const std::string& addr, int port) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return kNoSocket;
  SocketHandle found = kNoSocket;
  while (dirent* e = readdir(dir)) {
    int fd = std::atoi(e->d_name);
    // Skips the standard streams, and also . and .., which atoi turns into 0.
    if (fd <= 2) continue;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) continue;
    char text[INET6_ADDRSTRLEN] = "";
    int peer_port = -1;
    if (ss.ss_family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&ss);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      peer_port = ntohs(in->sin_port);
    } else if (ss.ss_family == AF_INET6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
      peer_port = ntohs(in6->sin6_port);
    }
    if (peer_port == port && addr == text) {
      found = fd;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace afipsim
