#include "connections.h"

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

namespace afipsim {

namespace {

// The port a socket is bound to, or -1 when it is not an Internet socket.
int LocalPort(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return -1;
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  return -1;
}

bool IsListening(int fd) {
  int on = 0;
  socklen_t len = sizeof on;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on != 0;
}

// The peer of a connected socket written as cpp-httplib writes it.
void PeerOf(int fd, std::string* addr, int* port) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return;
  if (ss.ss_family == AF_INET) *port = ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  if (ss.ss_family == AF_INET6) *port = ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  char host[NI_MAXHOST] = "";
  if (getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, host, sizeof host, nullptr, 0,
                  NI_NUMERICHOST) == 0) {
    *addr = host;
  }
}

// Descriptors of their own for the connections on `port` whose sockets are
// not among `known`. cpp-httplib does not hand its accepted sockets out, so
// they are found among the process's descriptors; each candidate is checked
// again on the copy, which cannot change under us.
std::vector<int> CopyUnknownConnections(int port, const std::vector<ino_t>& known) {
  std::vector<int> found;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return found;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || fd == dirfd(dir) || LocalPort(static_cast<int>(fd)) != port) continue;
    int copy = fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) continue;
    struct stat st;
    bool wanted = fstat(copy, &st) == 0 && S_ISSOCK(st.st_mode) && LocalPort(copy) == port &&
                  !IsListening(copy);
    for (ino_t inode : known) wanted = wanted && inode != st.st_ino;
    if (wanted) {
      found.push_back(copy);
    } else {
      close(copy);
    }
  }
  closedir(dir);
  return found;
}

// Serves each job (one connection) on a worker of its own, starting workers
// as needed up to a bound; jobs beyond it wait for a free worker.
class WorkerQueue : public httplib::TaskQueue {
 public:
  WorkerQueue(ConnectionGuard* guard, size_t max_workers)
      : guard_(guard), max_workers_(max_workers) {}
  ~WorkerQueue() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    uint64_t id = guard_->Accepted();
    std::lock_guard<std::mutex> lock(mu_);
    jobs_.push_back([this, id, fn = std::move(fn)] {
      fn();
      guard_->Ended(id);
    });
    if (jobs_.size() > idle_ && workers_.size() < max_workers_) {
      workers_.emplace_back([this] { Work(); });
    } else {
      ready_.notify_one();
    }
  }

  void shutdown() override {
    guard_->CutWaiting();
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : workers_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  // Runs jobs until the queue stops and no job is left.
  void Work() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  ConnectionGuard* const guard_;
  const size_t max_workers_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace

ConnectionGuard::ConnectionGuard(int port, std::chrono::milliseconds request_deadline)
    : port_(port), request_deadline_(request_deadline), watcher_([this] { Watch(); }) {}

ConnectionGuard::~ConnectionGuard() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  watcher_.join();
  for (auto& [id, w] : watched_) close(w.fd);
}

uint64_t ConnectionGuard::Accepted() {
  ++accepted_;
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<ino_t> known;
  for (const auto& [id, w] : watched_) known.push_back(w.inode);
  std::vector<int> found = CopyUnknownConnections(port_, known);
  if (found.size() != 1) {
    // Not told apart: the connection goes unwatched rather than risk
    // cutting another one.
    for (int fd : found) close(fd);
    return 0;
  }
  struct stat st;
  fstat(found[0], &st);
  Watched w{found[0], st.st_ino, "", -1, std::nullopt};
  PeerOf(w.fd, &w.addr, &w.port);
  uint64_t id = next_id_++;
  SetDeadline(&watched_.emplace(id, std::move(w)).first->second);
  return id;
}

void ConnectionGuard::Ended(uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = watched_.find(id);
  if (it == watched_.end()) return;
  close(it->second.fd);
  watched_.erase(it);
}

void ConnectionGuard::RequestRead(const std::string& addr, int port) {
  std::lock_guard<std::mutex> lock(mu_);
  if (Watched* w = FindPeer(addr, port)) w->deadline.reset();
}

void ConnectionGuard::Answered(const std::string& addr, int port) {
  std::lock_guard<std::mutex> lock(mu_);
  if (Watched* w = FindPeer(addr, port)) SetDeadline(w);
}

bool ConnectionGuard::Cut(const std::string& addr, int port) {
  std::lock_guard<std::mutex> lock(mu_);
  Watched* w = FindPeer(addr, port);
  if (w == nullptr) return false;
  shutdown(w->fd, SHUT_RDWR);
  w->cut = true;
  return true;
}

bool ConnectionGuard::WasCut(const std::string& addr, int port) {
  std::lock_guard<std::mutex> lock(mu_);
  Watched* w = FindPeer(addr, port);
  return w != nullptr && w->cut;
}

void ConnectionGuard::CutWaiting() {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& [id, w] : watched_) {
    if (w.deadline) shutdown(w.fd, SHUT_RDWR);
  }
}

httplib::TaskQueue* ConnectionGuard::NewWorkerQueue(int max_workers) {
  return new WorkerQueue(this, static_cast<size_t>(max_workers > 0 ? max_workers : 1));
}

ConnectionGuard::Watched* ConnectionGuard::FindPeer(const std::string& addr, int port) {
  for (auto& [id, w] : watched_) {
    if (w.port == port && w.addr == addr) return &w;
  }
  return nullptr;
}

void ConnectionGuard::SetDeadline(Watched* w) {
  w->deadline = std::chrono::steady_clock::now() + request_deadline_;
  wake_.notify_one();
}

// Shuts down each connection whose deadline has passed; shutting down (not
// closing) wakes the worker reading it, which then ends the connection.
void ConnectionGuard::Watch() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> next;
    for (auto& [id, w] : watched_) {
      if (!w.deadline) continue;
      if (*w.deadline <= now) {
        shutdown(w.fd, SHUT_RDWR);
        w.cut = true;
        w.deadline.reset();
      } else if (!next || *w.deadline < *next) {
        next = w.deadline;
      }
    }
    if (next) {
      wake_.wait_until(lock, *next);
    } else {
      wake_.wait(lock);
    }
  }
}

}  // namespace afipsim
