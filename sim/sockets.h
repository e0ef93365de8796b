// SPDX-License-Identifier: Apache-2.0
// The operating system's side of the simulator's connections: finding the
// sockets cpp-httplib accepted (it does not hand them out), naming their
// peers and shutting them down. sockets_posix.cc and sockets_win.cc.
#ifndef AFIPSIM_SOCKETS_H_
#define AFIPSIM_SOCKETS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace afipsim {

// A descriptor (POSIX) or SOCKET (Windows).
using SocketHandle = int64_t;
constexpr SocketHandle kNoSocket = -1;

// A connected socket found among the process's own.
struct FoundSocket {
  SocketHandle handle;  // the caller's own copy, to be given to ReleaseSocket
  uint64_t identity;    // the same for every copy of one socket
};

// Whether FindNewConnections finds sockets. POSIX: yes, among the process's
// descriptors. Windows: no; a connection's socket is learnt when its TLS
// handshake starts (SSL_get_fd) and is then borrowed, not copied.
extern const bool kFindsAcceptedSockets;

// Copies of the connected sockets on local `port` (not the listening one)
// whose identity is not among `known`.
std::vector<FoundSocket> FindNewConnections(int port, const std::vector<uint64_t>& known);

// Closes a copy that FindNewConnections made.
void ReleaseSocket(SocketHandle handle);

// Shuts the connection down both ways: a reader blocked on it wakes up.
void ShutdownSocket(SocketHandle handle);

// The peer's address and port as cpp-httplib writes them. False when the
// socket has no peer (any more).
bool SocketPeer(SocketHandle handle, std::string* addr, int* port);

// A socket of this process connected to addr:port, or kNoSocket. Windows
// cannot look sockets up and always gives kNoSocket.
SocketHandle FindPeerSocket(const std::string& addr, int port);

}  // namespace afipsim

#endif  // AFIPSIM_SOCKETS_H_
