// SPDX-License-Identifier: Apache-2.0
#include "connections.h"

#include "http.h"

#include <deque>
#include <functional>
#include <vector>

namespace afipsim {

namespace {

// The connection the calling worker serves (ConnectionGuard's id), 0 when none.
thread_local uint64_t current_connection = 0;

// Serves each job (one connection) on a worker of its own, starting workers
// as needed up to a bound; jobs beyond it wait for a free worker.
class WorkerQueue : public httplib::TaskQueue {
 public:
  WorkerQueue(ConnectionGuard* guard, size_t max_workers)
      : guard_(guard), max_workers_(max_workers) {}
  ~WorkerQueue() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    // Called before mu_ is taken, so the queue's lock and the guard's are not held together. Here
    // the accepting thread still runs, which is what Accepted needs.
    uint64_t id = guard_->Accepted();
    std::lock_guard<std::mutex> lock(mu_);
    jobs_.push_back([this, id, fn = std::move(fn)] {
      current_connection = id;
      fn();
      current_connection = 0;
      // Comes after fn has finished with the connection. An id of 0 matches nothing in watched_,
      // as ids start at 1.
      guard_->Ended(id);
    });
    // idle_ still counts a worker that was notified but has not woken, so the queue's length is
    // compared with it. With one idle worker, a first job gives 1 > 1, false, and wakes it; a
    // second arriving before it wakes gives 2 > 1 and starts another worker.
    if (jobs_.size() > idle_ && workers_.size() < max_workers_) {
      workers_.emplace_back([this] { Work(); });
    } else {
      ready_.notify_one();
    }
  }

  void shutdown() override {
    // Wakes workers blocked reading a connection that owes a request; without it the joins below
    // could last until the deadlines pass.
    guard_->CutWaiting();
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
    }
    ready_.notify_all();
    // Joined without mu_, which Work needs in order to finish. A second call, from the destructor,
    // finds no thread joinable.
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
      // The wait ended with no job, so the queue is stopping; jobs still queued at shutdown are
      // run first.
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

// watcher_ is the last member declared, so the mutex, map and flags that Watch uses exist before
// its thread starts.
ConnectionGuard::ConnectionGuard(int port, std::chrono::milliseconds request_deadline)
    : port_(port), request_deadline_(request_deadline), watcher_([this] { Watch(); }) {}

ConnectionGuard::~ConnectionGuard() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Once the watcher has ended, the loop below can walk watched_ without the lock.
  watcher_.join();
  for (auto& [id, w] : watched_) {
    if (w.owned) ReleaseSocket(w.socket);
  }
}

uint64_t ConnectionGuard::Accepted() {
  ++accepted_;
  std::lock_guard<std::mutex> lock(mu_);
  Watched w;
  if (kFindsAcceptedSockets) {
    std::vector<uint64_t> known;
    for (const auto& [id, watched] : watched_) known.push_back(watched.identity);
    std::vector<FoundSocket> found = FindNewConnections(port_, known);
    // Connections passed over earlier are still among the unwatched ones
    // while they are open; set aside, they do not make every later
    // connection ambiguous too. Those no longer found have closed.
    std::set<uint64_t> still_passed_over;
    std::erase_if(found, [&](const FoundSocket& f) {
      if (passed_over_.count(f.identity) == 0) return false;
      still_passed_over.insert(f.identity);
      ReleaseSocket(f.handle);
      return true;
    });
    passed_over_ = std::move(still_passed_over);
    // Say two connections are open at the first call: both are found, passed over, and 0 is
    // returned. The second one's own call sets both aside, finds none left and returns 0 too. A
    // third connection is then the only one left and is watched.
    if (found.size() != 1) {
      // Not told apart: the connection goes unwatched rather than risk
      // cutting another one.
      for (const FoundSocket& f : found) {
        passed_over_.insert(f.identity);
        ReleaseSocket(f.handle);
      }
      return 0;
    }
    w.socket = found[0].handle;
    w.owned = true;
    w.identity = found[0].identity;
    SocketPeer(w.socket, &w.addr, &w.port);
  }
  uint64_t id = next_id_++;
  // The deadline starts here, so time spent waiting for a worker and in the TLS handshake counts.
  SetDeadline(&watched_.emplace(id, std::move(w)).first->second);
  return id;
}

void ConnectionGuard::Ended(uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = watched_.find(id);
  if (it == watched_.end()) return;
  if (it->second.owned) ReleaseSocket(it->second.socket);
  watched_.erase(it);
}

uint64_t ConnectionGuard::BindSocket(SocketHandle socket) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = watched_.find(current_connection);
  // An owned socket, or one already bound, is left as it is.
  if (it == watched_.end() || it->second.socket != kNoSocket) return 0;
  Watched& w = it->second;
  w.socket = socket;
  SocketPeer(socket, &w.addr, &w.port);
  // The deadline passed while the socket was unknown, so CutWatched could only set the flag.
  if (w.cut) ShutdownSocket(socket);
  return it->first;
}

void ConnectionGuard::ReleaseBound(uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = watched_.find(id);
  // The handle's number may be reused once closed, and a later cut would hit another connection.
  // The entry itself stays until Ended.
  if (it != watched_.end() && !it->second.owned) it->second.socket = kNoSocket;
}

void ConnectionGuard::RequestRead(const std::string& addr, int port) {
  std::lock_guard<std::mutex> lock(mu_);
  // The watcher is not woken: at the old time it finds no deadline and moves on.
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
  CutWatched(w);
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
    if (w.deadline) CutWatched(&w);
  }
}

httplib::TaskQueue* ConnectionGuard::NewWorkerQueue(int max_workers) {
  // A bound of 0 would start no worker and leave each job waiting, so 0 or -5 becomes 1.
  return new WorkerQueue(this, static_cast<size_t>(max_workers > 0 ? max_workers : 1));
}

// The caller holds mu_, and the pointer is good only until the entry is erased. An entry without a
// socket yet has port -1 and matches no real peer.
ConnectionGuard::Watched* ConnectionGuard::FindPeer(const std::string& addr, int port) {
  for (auto& [id, w] : watched_) {
    if (w.port == port && w.addr == addr) return &w;
  }
  return nullptr;
}

void ConnectionGuard::CutWatched(Watched* w) {
  if (w->socket != kNoSocket) ShutdownSocket(w->socket);
  w->cut = true;
}

void ConnectionGuard::SetDeadline(Watched* w) {
  w->deadline = std::chrono::steady_clock::now() + request_deadline_;
  // The watcher may be asleep with no time limit if no deadline was set before.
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
        CutWatched(&w);
        // Keeps later passes from shutting it down again; cut stays set for WasCut.
        w.deadline.reset();
      } else if (!next || *w.deadline < *next) {
        next = w.deadline;
      }
    }
    // Sleeps until the earliest deadline left: with now at 100 and deadlines 90, 130 and 120, the
    // first is cut and the wait ends at 120. Waiting frees mu_ for the other methods.
    if (next) {
      wake_.wait_until(lock, *next);
    } else {
      wake_.wait(lock);
    }
  }
}

}  // namespace afipsim
