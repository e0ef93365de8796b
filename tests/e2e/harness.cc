// SPDX-License-Identifier: Apache-2.0
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace e2e {

namespace {

// Held while the harness reads or changes the process's environment:
// ClientClock changes TZ for a moment, and tests start clients from
// several threads at once.
std::recursive_mutex& EnvironmentMutex() {
  // Recursive because RunProgram holds it while it calls ClientClock, which locks it again; a
  // plain mutex would deadlock there.
  static std::recursive_mutex mutex;
  return mutex;
}

// The command that stands for the vexorec binary (VEXOREC_E2E_COMMAND) or
// for afip-sim (VEXOREC_E2E_SIM_COMMAND): when set, a blank-separated
// prefix (an emulator and the program it runs, such as wine64 and
// vexorec.exe) that replaces it.
std::vector<std::string> ProgramCommand(const std::vector<std::string>& argv) {
  if (argv.empty()) return argv;
  const char* command = nullptr;
  if (argv[0] == VEXOREC_BINARY) command = std::getenv("VEXOREC_E2E_COMMAND");
#ifdef AFIP_SIM_BINARY
  if (argv[0] == AFIP_SIM_BINARY) command = std::getenv("VEXOREC_E2E_SIM_COMMAND");
#endif
  // A variable set to the empty string counts as unset, as in DrivesWindowsBuild.
  if (!command || !*command) return argv;
  // Words split at blanks with no quoting, so a path with a space in it would become two
  // arguments. Only argv[0] is replaced: "wine64 /b/vexorec.exe" with {VEXOREC_BINARY, "x"} gives
  // {"wine64", "/b/vexorec.exe", "x"}.
  std::vector<std::string> out;
  std::stringstream words(command);
  for (std::string word; words >> word;) out.push_back(word);
  out.insert(out.end(), argv.begin() + 1, argv.end());
  return out;
}

}  // namespace

std::vector<std::string> SimCommand(const std::vector<std::string>& argv) {
  return ProgramCommand(argv);
}

std::string LinuxPath(std::string path) {
  if (path.size() < 3 || (path[0] != 'Z' && path[0] != 'z') || path[1] != ':' ||
      (path[2] != '\\' && path[2] != '/')) {
    return path;
  }
  // Drops only the letter and the colon; the separator after them becomes the root slash, so
  // "Z:\tmp\x" ends as "/tmp/x".
  path.erase(0, 2);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

bool DrivesWindowsBuild() {
  std::lock_guard<std::recursive_mutex> hold(EnvironmentMutex());
  const char* command = std::getenv("VEXOREC_E2E_COMMAND");
  return command && *command;
}

std::string ClientClock(const std::string& argentina_time, const std::string& zone) {
  std::lock_guard<std::recursive_mutex> hold(EnvironmentMutex());
  std::tm tm{};
  int ms = 0;
  // Six fields are enough: without a fraction ms stays 0. Text that gives fewer goes back
  // unchanged.
  if (std::sscanf(argentina_time.c_str(), "%d-%d-%d %d:%d:%d.%d", &tm.tm_year, &tm.tm_mon,
                  &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &ms) < 6) {
    return argentina_time;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm reads the fields as UTC, so three hours are added to reach the real instant: 10:00 in
  // Argentina is 13:00 UTC, and with zone "UTC" the result reads 13:00.
  const time_t instant = timegm(&tm) + 3 * 3600;  // Argentina is UTC-03:00 all year
  // The zone's rules are the C library's, read for `zone` alone.
  const char* saved = std::getenv("TZ");
  // Copied before setenv, which may invalidate the string getenv pointed to.
  const std::string previous = saved ? saved : "";
  setenv("TZ", zone.c_str(), 1);
  // localtime_r need not look at TZ by itself, so tzset has to load the new zone first, and again
  // after TZ is restored.
  tzset();
  std::tm local{};
  localtime_r(&instant, &local);
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    // A TZ that was absent must be absent again; an empty one would be a different setting.
    unsetenv("TZ");
  }
  tzset();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
  return buf;
}

std::string ClientHost(std::string url) {
  const std::string loopback = "127.0.0.1";
  size_t at = url.find(loopback);
  if (DrivesWindowsBuild() && at != std::string::npos)
    url.replace(at, loopback.size(), "localhost");
  return url;
}

Outcome RunProgram(const std::vector<std::string>& program, const std::string& cwd,
                   const std::map<std::string, std::string>& env, int timeout_seconds,
                   const std::function<void(int pid)>& on_start) {
  Outcome outcome;
  // Covers each read of the environment and the TZ switch in ClientClock, and is released before
  // the fork so that runs in several threads can overlap.
  std::unique_lock<std::recursive_mutex> environment(EnvironmentMutex());
  const std::vector<std::string> argv = ProgramCommand(program);
  std::map<std::string, std::string> full = env;
  // The client's clock and zone, also for a client started through a
  // wrapper program (a mount namespace, say).
  const bool client = std::any_of(program.begin(), program.end(), [](const std::string& arg) {
    return arg == VEXOREC_BINARY || arg == VEXOREC_CERT_BINARY;
  });
  // Looked up in `program`, not in argv, where ProgramCommand may already have replaced the
  // binary's name.
  if (client) {
    if (!full.count("TZ")) full["TZ"] = kDefaultClientZone;
    auto now = full.find("VEXOREC_NOW");
    // Needs the zone settled by the line above, since the time is converted into it.
    if (now != full.end()) now->second = ClientClock(now->second, full["TZ"]);
  }
  for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "WINEPREFIX",
                           "WINEDEBUG", "WINEDLLOVERRIDES", "DISPLAY"}) {
    const char* value = std::getenv(keep);
    // A value the test gave wins over the inherited one.
    if (value && !full.count(keep)) full[keep] = value;
  }
  environment.unlock();
  std::vector<std::string> env_text;
  for (const auto& [k, v] : full) env_text.push_back(k + "=" + v);
  int out_pipe[2], err_pipe[2];
  // The outcome keeps its initial exit_code of -1.
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return outcome;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // No controlling terminal: boxes must not wait.
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    close(out_pipe[0]);
    close(err_pipe[0]);
    // _exit leaves the test process's exit handlers and unflushed output alone in this copy. The
    // caller sees 126 for a folder that can't be entered and 127 for a program that can't be
    // started.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // While the parent held these write ends, its reads would never reach end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (on_start) on_start(pid);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  bool killed = false;
  // Both pipes are drained together, because a program blocked on one full pipe would never finish
  // the other. A descriptor of -1 marks a finished pipe, and poll ignores it.
  while (fds[0] >= 0 || fds[1] >= 0) {
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      // A second second past the deadline: a process the program started
      // (Wine's own services) may hold the pipes open for good.
      if (killed) break;
      kill(pid, SIGKILL);
      killed = true;
      // One more second to collect what is still in the pipes.
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      left = 1000;
    }
    poll(p, 2, static_cast<int>(left));
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts as readable: the read that then returns 0 is what closes the pipe here.
      if (fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[8192];
      ssize_t n = read(fds[i], buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i]);
        fds[i] = -1;
      }
    }
  }
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A time-out takes precedence over the real status. Death by a signal gives 128 plus its number,
  // so SIGSEGV (11) reads as 139.
  outcome.exit_code =
      killed ? -2 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return outcome;
}

Folder::Folder() {
  // mkdtemp writes the unique name over the X's, so it needs this modifiable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "vexorec-e2e-XXXXXX").string();
  path_ = mkdtemp(pattern.data());
}

Folder::~Folder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  // A missing file reads as "", the same as an empty one; Exists tells them apart.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

void MakeDir(const std::string& path) { std::filesystem::create_directories(path); }

void RemoveSharedTickets(const std::string& runtime_dir) {
  // The Windows build keeps its store in the Wine prefix's local
  // application data, which Wine sets itself whatever the environment says.
  std::vector<std::string> folders = {runtime_dir + "/vexorec"};
  std::error_code ec;
  if (DrivesWindowsBuild()) {
    std::lock_guard<std::recursive_mutex> hold(EnvironmentMutex());
    // The prefix scripts/wine-run uses.
    const char* prefix = std::getenv("WINEPREFIX");
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // WINEPREFIX wins, then XDG_CACHE_HOME, then .cache under HOME, the last two with
    // /vexorec/wine added.
    const std::string wine_prefix =
        prefix ? prefix
               : (cache ? std::string(cache) : std::string(home ? home : "") + "/.cache") +
                     "/vexorec/wine";
    const std::string users = wine_prefix + "/drive_c/users";
    for (const auto& user : std::filesystem::directory_iterator(users, ec)) {
      folders.push_back(user.path().string() + "/AppData/Local/vexorec");
    }
  }
  for (const std::string& folder : folders) {
    // With ec, a folder that doesn't exist gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      // rfind from position 0 is a prefix test, so other files in the store stay.
      if (entry.path().filename().string().rfind("ticket_", 0) == 0) {
        std::filesystem::remove(entry.path(), ec);
      }
    }
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  // Splits at "\n" alone: "a\r\nb" gives "a\r" and "b", and empty text gives no lines.
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

}  // namespace e2e
