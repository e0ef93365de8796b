// SPDX-License-Identifier: Apache-2.0
// How the simulator's connections are served: each one on a worker of its
// own, up to a bound, and held to a deadline while it owes a request, so
// that slow or silent peers cannot keep the workers from everyone else.
#ifndef AFIPSIM_CONNECTIONS_H_
#define AFIPSIM_CONNECTIONS_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "sockets.h"

namespace httplib {
class TaskQueue;
}

namespace afipsim {

// Watches the connections accepted on one port. A connection owes a whole
// request (the TLS handshake first, for a new one; then the request line,
// headers and body) within `request_deadline` of its start or of its last
// answer; one that has not delivered it by then is shut down. While a
// request is being answered there is no deadline. cpp-httplib reads each
// request itself, so the guard is told where a request ends (RequestRead)
// and where its answer ends (Answered) by the server's hooks.
class ConnectionGuard {
 public:
  ConnectionGuard(int port, std::chrono::milliseconds request_deadline);
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  // Registers the connection just accepted on the port, to be called by
  // the accepting thread before the connection is handed to a worker. Its
  // id for Ended(), 0 when the connection could not be found. Where the
  // system cannot find accepted sockets (kFindsAcceptedSockets), the
  // connection is registered without one, its deadline running, and its
  // socket is told later by BindSocket.
  uint64_t Accepted();
  // Forgets a connection once it has been closed.
  void Ended(uint64_t id);
  // The socket of the connection the calling worker serves, seen as its
  // TLS handshake starts, for a connection registered without one; it is
  // shut down at once when the connection's deadline has already passed.
  // The id to give ReleaseSocket before the socket is closed, or 0 when
  // nothing was bound.
  uint64_t BindSocket(SocketHandle socket);
  // The socket bound to connection id is about to be closed: it is no
  // longer touched.
  void ReleaseBound(uint64_t id);
  // The request of the peer at addr:port (as cpp-httplib writes them) has
  // been read whole: no deadline while it is answered.
  void RequestRead(const std::string& addr, int port);
  // Its answer has been written: the next request is owed by the deadline.
  void Answered(const std::string& addr, int port);
  // Shuts the connection of the peer at addr:port down at once. The kernel
  // still hands a reader what the peer sent before it saw the end, so a
  // request read from the connection afterwards must not be served: WasCut
  // tells. A connection cut for its deadline counts as cut too. False,
  // with nothing done, for a connection the guard does not watch.
  bool Cut(const std::string& addr, int port);
  bool WasCut(const std::string& addr, int port);
  // Shuts down every connection that owes a request (the server stops).
  void CutWaiting();
  // How many connections have been accepted on the port so far.
  uint64_t accepted() const { return accepted_.load(); }

  // A task queue for cpp-httplib's server that serves each accepted
  // connection on a worker of its own, starting workers as they are needed
  // up to max_workers (further connections wait their turn), and registers
  // each connection with this guard. The caller owns it.
  httplib::TaskQueue* NewWorkerQueue(int max_workers);

 private:
  struct Watched {
    SocketHandle socket = kNoSocket;
    bool owned = false;     // a copy of the guard's own, released when it ends
    uint64_t identity = 0;  // the socket's identity, when owned
    std::string addr;
    int port = -1;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool cut = false;
  };

  void Watch();
  Watched* FindPeer(const std::string& addr, int port);
  // Shuts w's connection down (when its socket is known) and marks it cut.
  void CutWatched(Watched* w);
  void SetDeadline(Watched* w);

  const int port_;
  const std::chrono::milliseconds request_deadline_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::map<uint64_t, Watched> watched_;
  // Identities of open connections Accepted could not tell apart, left
  // unwatched.
  std::set<uint64_t> passed_over_;
  uint64_t next_id_ = 1;
  std::atomic<uint64_t> accepted_{0};
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace afipsim

#endif  // AFIPSIM_CONNECTIONS_H_
