// SPDX-License-Identifier: Apache-2.0
// The POSIX terminal prompt: /dev/tty with echo switched off while the
// line is typed. The Windows build has its own over the console API
// (terminal_win.cc).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "base/terminal.h"

namespace vexorec {

namespace {

class PosixTerminalPrompt : public SecretPrompt {
 public:
  bool Read(const std::string& prompt, std::string* out) override {
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    if (write(fd, prompt.data(), prompt.size()) < 0) {
      close(fd);
      return false;
    }
    termios saved;
    bool restore = tcgetattr(fd, &saved) == 0;
    if (restore) {
      termios quiet = saved;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      quiet.c_lflag |= ECHONL;
      tcsetattr(fd, TCSANOW, &quiet);
    }
    out->clear();
    char c;
    bool ok = false;
    while (read(fd, &c, 1) == 1) {
      if (c == '\n') {
        ok = true;
        break;
      }
      if (c != '\r') out->push_back(c);
    }
    if (restore) tcsetattr(fd, TCSANOW, &saved);
    close(fd);
    return ok;
  }
};

}  // namespace

SecretPrompt* TerminalPrompt() {
  static PosixTerminalPrompt prompt;
  return &prompt;
}

}  // namespace vexorec
