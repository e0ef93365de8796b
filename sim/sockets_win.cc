// SPDX-License-Identifier: Apache-2.0
#include <winsock2.h>
#include <ws2tcpip.h>

#include "sockets.h"

namespace afipsim {

// Shuts down a Winsock connection and names its peer, given a handle the caller already has. The
// two lookups are fixed to find nothing, and since no copies are made here, releasing one does
// nothing.
const bool kFindsAcceptedSockets = false;

std::vector<FoundSocket> FindNewConnections(int, const std::vector<uint64_t>&) { return {}; }

void ReleaseSocket(SocketHandle) {}

void ShutdownSocket(SocketHandle handle) { shutdown(static_cast<SOCKET>(handle), SD_BOTH); }

bool SocketPeer(SocketHandle handle, std::string* addr, int* port) {
  sockaddr_storage ss{};
  int len = sizeof ss;
  if (getpeername(static_cast<SOCKET>(handle), reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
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

SocketHandle FindPeerSocket(const std::string&, int) { return kNoSocket; }

}  // namespace afipsim
