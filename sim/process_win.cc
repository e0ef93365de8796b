// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "process.h"

namespace afipsim {

namespace {

std::mutex stop_mu;
std::condition_variable stop_wake;
bool stop_requested = false;

// Runs on a thread the system starts for the console event. The stopping
// itself happens on the waiting thread; for a closing console the system
// ends the process once this returns, so the server gets a moment first.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  {
    std::lock_guard<std::mutex> lock(stop_mu);
    stop_requested = true;
  }
  stop_wake.notify_all();
  if (event == CTRL_CLOSE_EVENT) Sleep(2000);
  return TRUE;
}

}  // namespace

void HardenProcess() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

void IgnoreBrokenPipes() {}

void CatchStopRequests() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void OnStopRequest(std::function<void()> stop) {
  std::thread([stop = std::move(stop)] {
    std::unique_lock<std::mutex> lock(stop_mu);
    stop_wake.wait(lock, [] { return stop_requested; });
    lock.unlock();
    stop();
  }).detach();
}

std::string HostName() {
  char name[256] = "";
  DWORD size = sizeof name;
  if (!GetComputerNameExA(ComputerNameDnsHostname, name, &size)) return "";
  return std::string(name, size);
}

}  // namespace afipsim
