// SPDX-License-Identifier: Apache-2.0
// Runs the real binaries for end-to-end tests: each test works in a fresh
// temporary folder, runs vexorec with a controlled environment and reads back
// the files it left.
#ifndef VEXOREC_TESTS_E2E_HARNESS_H_
#define VEXOREC_TESTS_E2E_HARNESS_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace e2e {

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The zone vexorec runs in unless a test gives TZ: servers and containers
// run on UTC, so every run of the suite covers a client outside
// Argentina's zone. afip-sim runs in kArgentinaZone.
constexpr char kDefaultClientZone[] = "UTC";
constexpr char kArgentinaZone[] = "America/Argentina/Buenos_Aires";

// The local time in `zone` ("YYYY-MM-DD hh:mm:ss.fff") of the instant that
// `argentina_time` (the same form) names on Argentina's clock.
std::string ClientClock(const std::string& argentina_time, const std::string& zone);

// Runs `argv` in `cwd` with exactly `env` as environment (PATH, HOME and
// Wine's settings are added from the test's own environment), and waits at most `timeout_seconds`
// (killing the process after that; exit_code is then -2). `on_start`, when
// given, learns the process id as soon as the process exists. A run of
// vexorec or vexorec-cert gets TZ = kDefaultClientZone unless `env` gives
// TZ, and a
// VEXOREC_NOW in `env` is taken as Argentina's time, AFIP's clock (the one
// afip-sim's clock is told in), and given to vexorec as ClientClock of it
// in the run's zone: the two programs then agree on the instant.
Outcome RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::map<std::string, std::string>& env, int timeout_seconds = 60,
                   const std::function<void(int pid)>& on_start = nullptr);

// The vexorec binary (VEXOREC_BINARY) runs as VEXOREC_E2E_COMMAND when that
// is set (for example "wine64 .../vexorec.exe"), so the same suite drives
// the Windows build; afip-sim (AFIP_SIM_BINARY) likewise runs as
// VEXOREC_E2E_SIM_COMMAND.

// argv with its program replaced by the command that stands for it, as
// RunProgram runs it.
std::vector<std::string> SimCommand(const std::vector<std::string>& argv);

// A path a program under Wine wrote (Wine's drive Z: is the Linux root,
// "Z:\\tmp\\x" is /tmp/x) as the Linux path; any other path unchanged.
std::string LinuxPath(std::string path);

// True when VEXOREC_E2E_COMMAND is set: the runs are the Windows build's,
// under Wine.
bool DrivesWindowsBuild();

// `url` with its loopback address as "localhost" when VEXOREC_E2E_COMMAND
// is set: WinHTTP matches a certificate against a server's name but not
// against an IP address, and afip-sim's certificate names both.
std::string ClientHost(std::string url);

// A temporary folder removed at the end of the test.
class Folder {
 public:
  Folder();
  ~Folder();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool Exists(const std::string& path);
void MakeDir(const std::string& path);

// Removes the per-user ticket store that vexorec keeps under
// `runtime_dir` (its XDG_RUNTIME_DIR): a ticket lost on every side, as when
// another workstation took the last one.
void RemoveSharedTickets(const std::string& runtime_dir);

// The JSON lines of a box log, one string per line.
std::vector<std::string> Lines(const std::string& text);

}  // namespace e2e

#endif  // VEXOREC_TESTS_E2E_HARNESS_H_
