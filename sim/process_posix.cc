// SPDX-License-Identifier: Apache-2.0
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "process.h"

namespace afipsim {

namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void HardenProcess() {}

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

// The signals are blocked in every thread and taken by one that waits for
// them, so the server is stopped in order and not from a signal handler.
void CatchStopRequests() {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void OnStopRequest(std::function<void()> stop) {
  std::thread([stop = std::move(stop)] {
    sigset_t set = StopSignals();
    int sig = 0;
    sigwait(&set, &sig);
    stop();
  }).detach();
}

std::string HostName() {
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace afipsim
