// SPDX-License-Identifier: Apache-2.0
#include "afip_sim.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace e2e {

#ifdef AFIP_SIM_BINARY

// Runs the simulator as a child process and drives it through further short runs of the same
// binary. The constructor forks the server, polls the file that takes its standard output, and
// picks out the URLs and CA path that ClientEnv later hands to the client. IssueCert, Fault and
// Counters share nothing with the server but the state folder, so each passes the same --state.
// Built without AFIP_SIM_BINARY, the object never gets a child and ok() stays false.
AfipSim::AfipSim(const std::vector<std::string>& extra_args) {
  std::string out = state_ / "serve.out";
  // Port 0 lets the kernel choose a free port, so the real one is known only from the lines the
  // server prints.
  std::vector<std::string> argv = {AFIP_SIM_BINARY, "serve",   "--listen",
                                   "127.0.0.1:0",   "--state", state_.path()};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  // AFIP's own TLS unless the test names a profile (or plain HTTP);
  // VEXOREC_E2E_TLS_PROFILE runs a suite under another one.
  const auto named = [&](const char* flag) {
    // Matches whole arguments: a flag joined to its value by '=' would not be found.
    return std::find(extra_args.begin(), extra_args.end(), flag) != extra_args.end();
  };
  if (!named("--tls-profile") && !named("--http")) {
    const char* profile = std::getenv("VEXOREC_E2E_TLS_PROFILE");
    argv.insert(argv.end(), {"--tls-profile", profile != nullptr ? profile : "afip"});
  }
  argv = SimCommand(argv);
  pid_ = fork();
  if (pid_ == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    int err = open((state_ / "serve.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    // The simulator stands for AFIP, in Argentina's zone.
    setenv("TZ", kArgentinaZone, 1);
    std::vector<char*> args;
    // By reference, since execv needs pointers into argv's own strings; a copy's would dangle.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv failed; _exit skips the exit handlers and stdio buffers inherited from
    // the test.
    _exit(127);
  }
  // 300 tries 50 ms apart give the server about 15 seconds.
  for (int i = 0; i < 300; ++i) {
    std::string text = ReadFile(out);
    // The file is not read again after this, so the address lines must come before READY.
    if (text.find("READY") != std::string::npos) {
      std::stringstream ss(text);
      for (std::string line; std::getline(ss, line);) {
        // afip-sim.exe ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("WSAA ", 0) == 0) wsaa_url_ = line.substr(5);
        if (line.rfind("REC ", 0) == 0) rec_url_ = line.substr(4);
        if (line.rfind("CA ", 0) == 0) ca_file_ = LinuxPath(line.substr(3));
      }
      return;
    }
    // A child that died early is reaped here, so its pid must not be signalled later.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  pid_ = -1;
}

AfipSim::~AfipSim() {
  if (pid_ > 0) {
    // The wait ends before state_ is destroyed, so the server is gone by then.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool AfipSim::IssueCert(const std::string& cuit, const std::string& alias, const std::string& out,
                        const std::string& password, const std::string& represents) {
  std::vector<std::string> argv = {AFIP_SIM_BINARY, "issue-cert",
                                   "--state",       state_.path(),
                                   "--cuit",        cuit,
                                   "--alias",       alias,
                                   "--out",         out,
                                   "--password",    password,
                                   "--valid-from",  "2026-01-01 00:00:00"};
  if (!represents.empty()) {
    argv.push_back("--represents");
    argv.push_back(represents);
  }
  return RunProgram(argv, state_.path(), {}).exit_code == 0;
}

bool AfipSim::Fault(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {AFIP_SIM_BINARY, "fault", "--state", state_.path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, state_.path(), {}).exit_code == 0;
}

std::map<std::string, long> AfipSim::Counters() {
  std::vector<std::string> argv = {AFIP_SIM_BINARY, "counters", "--state", state_.path()};
  Outcome outcome = RunProgram(argv, state_.path(), {});
  std::map<std::string, long> counters;
  // An empty map tells a failed reading from counters that are zero.
  if (outcome.exit_code != 0) return counters;
  std::stringstream ss(outcome.out);
  std::string name;
  long value = 0;
  while (ss >> name >> value) counters[name] = value;
  return counters;
}

#else

AfipSim::AfipSim(const std::vector<std::string>&) {}
AfipSim::~AfipSim() = default;
bool AfipSim::IssueCert(const std::string&, const std::string&, const std::string&,
                        const std::string&, const std::string&) {
  return false;
}
bool AfipSim::Fault(const std::vector<std::string>&) { return false; }
std::map<std::string, long> AfipSim::Counters() { return {}; }

#endif

std::map<std::string, std::string> AfipSim::ClientEnv() const {
  return {{"VEXOREC_WSAA_URL", ClientHost(wsaa_url_)},
          {"VEXOREC_REC_URL", ClientHost(rec_url_)},
          {"VEXOREC_CA_FILE", ca_file_},
          {"VEXOREC_UI", "headless"}};
}

}  // namespace e2e
