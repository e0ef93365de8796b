// SPDX-License-Identifier: Apache-2.0
#include "test_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "state.h"

// POSIX leaves it to the program to declare this variable. It is handed to the spawned programs so
// that they run with the tests' environment.
extern char** environ;

#ifndef VEXOREC_AFIP_DIR
#error VEXOREC_AFIP_DIR must name the AFIP reference folder
#endif

namespace afipsim {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "afip-sim-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so it needs the writable string and not
  // a literal. On failure it returns null and the path stays empty.
  char* made = mkdtemp(pattern.data());
  path_ = made ? made : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  // An empty path means no folder was made, so there is nothing to remove. The error_code form
  // keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

namespace {

// Key material made once and copied into every harness, since making RSA
// keys is the slow part of starting a simulator. It is kept in the build
// tree so that the separate test processes share it; a lock keeps two of
// them from making it at once.
const std::string& TemplateState() {
  // The lambda runs once per process, on the first call. The file lock inside it covers the other
  // case, several test processes arriving together.
  static std::string path = [] {
    std::string state = AFIP_SIM_TEST_KEYS;
    // The folder must exist before the lock is taken, because the lock file lives in it.
    std::filesystem::create_directories(state);
    int lock = open((state + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    flock(lock, LOCK_EX);
    StatePaths paths(state);
    Authority authority;
    std::string error;
    if (!EnsureState(paths, std::time(nullptr), &authority, &error) ||
        !WriteServerCertificate(paths, authority, {"127.0.0.1"}, std::time(nullptr), &error)) {
      ADD_FAILURE() << error;
    }
    // Closing the descriptor releases the lock, so it comes after all the key files are written.
    // The failure branch above only records the error and reaches this line too.
    close(lock);
    return state;
  }();
  return path;
}

}  // namespace

// The state folder, port and thread count passed in by the caller are overwritten; the other
// options are kept, including a clock already fixed.
SimHarness::SimHarness(ServerOptions options) {
  options.state_dir = dir_.path() + "/state";
  std::filesystem::create_directory(options.state_dir);
  // These files have to be in place before Simulator::Create runs on the folder. Copying them
  // gives each harness its own state while sparing it the key generation.
  for (const char* name : {"ca.pem", "ca.key", "server.key", "wsaa-ticket.key"}) {
    std::filesystem::copy_file(TemplateState() + "/" + name, options.state_dir + "/" + name);
  }
  options.port = 0;
  options.threads = 8;
  if (!options.fixed_now_ms) {
    // Counting whole seconds and multiplying by 1000 drops the milliseconds: 1700000000789 becomes
    // 1700000000000. Times written without fractions then compare exactly with the clock.
    options.fixed_now_ms = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count() *
                           1000;
  }
  std::string error;
  sim_ = Simulator::Create(options, &error);
  if (!sim_) {
    ADD_FAILURE() << error;
    // A constructor cannot return a failure, and the other methods dereference sim_ unchecked, so
    // the test program ends here.
    std::abort();
  }
  sim_->Start();
}

// The server stops before any member goes. Members are then destroyed in reverse order, sim_
// before dir_, so the folder outlasts the simulator using it.
SimHarness::~SimHarness() { sim_->Stop(); }

std::string SimHarness::wsaa_url() const { return sim_->base_url() + "/ws/services/LoginCms"; }
std::string SimHarness::rec_url() const { return sim_->base_url() + "/wsremcarne/RemCarneService"; }
std::string SimHarness::ca() const { return sim_->ca_file(); }

Identity SimHarness::Issue(const std::string& cuit, const std::string& alias,
                           const std::vector<std::string>& represents,
                           std::optional<int64_t> valid_from_s, int days,
                           const std::vector<std::string>& services) {
  IssueOptions o;
  o.state_dir = root() + "/state";
  o.cuit = cuit;
  o.alias = alias;
  // The file is named after the alias, so aliases should differ within one harness.
  o.out = root() + "/" + alias + ".pfx";
  o.password = "clave";
  o.represents = represents;
  o.valid_from_s = valid_from_s;
  o.days = days;
  o.services = services;
  std::string error;
  EXPECT_TRUE(IssueCertificate(o, &error)) << error;
  auto id = LoadPkcs12(o.out, "clave");
  EXPECT_TRUE(id.has_value());
  return id ? std::move(*id) : Identity{};
}

HttpReply SimHarness::Login(const Identity& id, const std::string& tra) {
  // Wsaa::LoginCms refuses a request without a SOAPAction header, whatever it would have said, so
  // a placeholder value is sent.
  return HttpPost(wsaa_url(), LoginEnvelope(SignCms(tra, id)), "None", ca());
}

Ticket SimHarness::TicketFor(const Identity& id) {
  // The times come from the simulator's clock, which may be fixed far from the system's. At a
  // simulated 12:00 the request runs from 11:00 to 13:00, inside the 24-hour limits LoginCms sets
  // on both sides.
  int64_t now = now_ms();
  HttpReply r = Login(id, MakeTra(LocalXsTime(now - 3600000), LocalXsTime(now + 3600000)));
  EXPECT_EQ(r.status, 200) << r.body;
  // The ticket travels as escaped XML inside loginCmsReturn. The first lookup recovers that
  // document as text, and the next ones search within it.
  std::string inner = FirstText(r.body, "loginCmsReturn");
  return {FirstText(inner, "token"), FirstText(inner, "sign")};
}

HttpReply SimHarness::Call(const std::string& op, const Ticket& t, const std::string& cuit,
                           const std::string& body) {
  std::string action = std::string("http://ar.gob.afip.wsremcarne/RemCarneService/") + op;
  return HttpPost(rec_url(), RecEnvelope(op, t, cuit, body), action.c_str(), ca());
}

std::string SimHarness::admin_token() const {
  std::string token;
  EXPECT_TRUE(ReadAdminToken(StatePaths(root() + "/state"), &token));
  return token;
}

std::string SimHarness::Admin(const std::string& target) {
  std::string reply, error;
  EXPECT_TRUE(CallAdmin(sim_->base_url(), ca(), admin_token(), "POST", target, &reply, &error))
      << error;
  return reply;
}

// Gives -1 when the pipe or the spawn fails and when the program is ended by a signal; otherwise
// its exit code. Only standard output is captured, standard error stays that of the test.
int RunProgram(const std::vector<std::string>& args, std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end, or the read loop would never see the end of
  // the output.
  close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (out) *out = text;
  // Checked only now so that both pipe ends are closed on this path as well.
  if (rc != 0) return -1;
  int status = 0;
  // Waiting comes after reading to the end: a program that fills the pipe would block on its
  // write, and a wait placed first would never return.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Blocks until the server prints READY or closes its output, so facts_ is complete when the
// constructor returns.
SimProcess::SimProcess(const std::string& state) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args = {
      AFIP_SIM_BINARY,          "serve", "--listen", "127.0.0.1:0", "--state", state,
      "--ticket-reuse-minutes", "0"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  FILE* out = fdopen(fds[0], "r");
  char line[4096];
  while (fgets(line, sizeof line, out) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text == "READY") break;
    // Splits at the first space, so "name a b" stores "a b" under "name". A line with no space is
    // stored under itself, since npos + 1 wraps to 0.
    size_t space = text.find(' ');
    facts_[text.substr(0, space)] = text.substr(space + 1);
  }
  fclose(out);
}

SimProcess::~SimProcess() { Stop(); }

int SimProcess::Stop() {
  // Lets Stop be called again, as the destructor does after an explicit call: pid_ is 0 by then,
  // so no signal is sent and the stored status is returned.
  if (pid_ <= 0) return status_;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = 0;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

std::string SimProcess::fact(const std::string& name) const {
  auto it = facts_.find(name);
  return it == facts_.end() ? "" : it->second;
}

}  // namespace afipsim
