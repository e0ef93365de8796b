// SPDX-License-Identifier: Apache-2.0
// A loopback relay that makes a slow network out of loopback: every chunk of
// data is delivered a fixed one-way delay after it arrived, in each
// direction, and nothing of a new connection is delivered before one round
// trip has passed since it was accepted (the TCP handshake a real network
// would cost). Used by bench/wan between vexorec and afip-sim, and by the
// end-to-end tests (without delay) as a second port to the same server.
//
//   wan_relay TARGET_PORT ONE_WAY_DELAY_MS
//
// Listens on a free loopback port, prints "PORT <n>" and then "ACCEPT" for
// every connection accepted and "TURN" for every turn of its client: data
// from the client that follows data from the server (or opens the
// connection), so that the round trips a run waits for can be counted
// rather than timed: one per connection for the TCP handshake plus one per
// turn. Data that holds nothing but TLS alerts (the close_notify at the end
// of a connection, which nobody waits for) is no turn. Relays to
// 127.0.0.1:TARGET_PORT until killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// One direction's chunks in flight, each with the time it is due. An empty
// chunk stands for the end of the direction.
class Pipe {
 public:
  void Push(Clock::time_point due, std::string data) {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back({due, std::move(data)});
    ready_.notify_one();
  }

  // Waits for the next chunk and for its time.
  std::string Pop() {
    std::unique_lock<std::mutex> lock(mu_);
    ready_.wait(lock, [this] { return !queue_.empty(); });
    Item item = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    std::this_thread::sleep_until(item.due);
    return std::move(item.data);
  }

 private:
  struct Item {
    Clock::time_point due;
    std::string data;
  };
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Item> queue_;
};

// Whether `data` is whole TLS records of the alert type and nothing else.
bool OnlyTlsAlerts(const char* data, size_t size) {
  constexpr unsigned char kAlert = 21;
  size_t at = 0;
  while (at + 5 <= size && static_cast<unsigned char>(data[at]) == kAlert) {
    at += 5 + (static_cast<size_t>(static_cast<unsigned char>(data[at + 3])) << 8) +
          static_cast<unsigned char>(data[at + 4]);
  }
  return size > 0 && at == size;
}

// The turns of one connection's client (see the file comment).
class Turns {
 public:
  // Data from the client arrived.
  void ClientSent(const char* data, size_t size) {
    if (OnlyTlsAlerts(data, size) || !server_spoke_.exchange(false)) return;
    std::printf("TURN\n");
    std::fflush(stdout);
  }
  // Data from the server reached the client.
  void ServerDelivered() { server_spoke_ = true; }

 private:
  std::atomic<bool> server_spoke_{true};
};

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Relays from `from` to `to` through a pipe: a reader stamps each chunk with
// its due time (never before `open_at`, the end of the emulated TCP
// handshake), a writer delivers it then; the end of input is passed on as a
// half close.
// `turns` learns of the client's data (from_client) or of the server's
// data delivered.
void Direction(int from, int to, Clock::time_point open_at, std::chrono::milliseconds delay,
               bool from_client, Turns* turns) {
  Pipe pipe;
  std::thread writer([&] {
    for (;;) {
      std::string data = pipe.Pop();
      if (data.empty() || !WriteAll(to, data)) break;
      if (!from_client) turns->ServerDelivered();
    }
    shutdown(to, SHUT_WR);
  });
  char buf[65536];
  for (;;) {
    ssize_t n = recv(from, buf, sizeof buf, 0);
    Clock::time_point due = std::max(Clock::now(), open_at) + delay;
    if (n <= 0) {
      pipe.Push(due, "");
      break;
    }
    if (from_client) turns->ClientSent(buf, static_cast<size_t>(n));
    pipe.Push(due, std::string(buf, static_cast<size_t>(n)));
  }
  writer.join();
}

int ConnectTarget(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Serve(int client, int target_port, std::chrono::milliseconds delay) {
  const Clock::time_point open_at = Clock::now() + 2 * delay;
  int server = ConnectTarget(target_port);
  if (server < 0) {
    close(client);
    return;
  }
  for (int fd : {client, server}) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  Turns turns;
  std::thread up([&] { Direction(client, server, open_at, delay, true, &turns); });
  Direction(server, client, open_at, delay, false, &turns);
  up.join();
  close(client);
  close(server);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wan_relay TARGET_PORT ONE_WAY_DELAY_MS\n");
    return 2;
  }
  const int target_port = std::atoi(argv[1]);
  const std::chrono::milliseconds delay(std::atoi(argv[2]));
  signal(SIGPIPE, SIG_IGN);
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("wan_relay");
    return 1;
  }
  std::printf("PORT %d\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  for (;;) {
    int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    std::printf("ACCEPT\n");
    std::fflush(stdout);
    std::thread(Serve, client, target_port, delay).detach();
  }
}
