// SPDX-License-Identifier: Apache-2.0
// The Linux box backends: the terminal, or headless (box_backend.h).
#include <fcntl.h>
#include <unistd.h>

#include "base/box_backend.h"

namespace vexorec {

namespace {

// Shows boxes on the controlling terminal and chooses between that and the headless backend.
// MakeBoxBackend opens the terminal and hands the descriptor to TtyBackend, which owns it and
// closes it on destruction. Show writes the rendered box there, then reads lines from the same
// descriptor until one settles the answer.
class TtyBackend : public BoxBackend {
 public:
  explicit TtyBackend(int fd) : fd_(fd) {}
  ~TtyBackend() override { close(fd_); }

  bool Show(BoxKind kind, const std::string& caption, const std::string& text) override {
    std::string box = RenderBox(kind, caption, text);
    box += kind == BoxKind::kAsk ? "Yes/No (y/n)? " : "Press Enter to continue... ";
    Write(box);
    for (;;) {
      std::string reply = ReadLine();
      if (kind != BoxKind::kAsk) return true;
      if (reply == "\x04") return false;  // End of input counts as No.
      // Yes is the default button: a bare Enter answers Yes.
      if (reply.empty() || reply[0] == 'y' || reply[0] == 'Y' || reply[0] == 's' ||
          reply[0] == 'S') {
        return true;
      }
      if (reply[0] == 'n' || reply[0] == 'N') return false;
      Write("Yes/No (y/n)? ");
    }
  }

  void Beep() override { Write("\a"); }

 private:
  void Write(const std::string& s) {
    ssize_t ignored = write(fd_, s.data(), s.size());
    (void)ignored;
  }

  std::string ReadLine() {
    std::string line;
    char c;
    for (;;) {
      ssize_t n = read(fd_, &c, 1);
      // End of input or a read error gives "\x04" only when nothing came before it; a partial line
      // such as "y" is returned and judged like a finished one.
      if (n <= 0) return line.empty() ? "\x04" : line;
      if (c == '\n') return line;
      line += c;
    }
  }

  int fd_;
};

}  // namespace

std::unique_ptr<BoxBackend> MakeBoxBackend(Env* env) {
  std::string ui = env->GetEnv("VEXOREC_UI");
  if (ui != "headless") {
    // Tried for every value of VEXOREC_UI but "headless"; O_NOCTTY keeps the open from changing
    // the controlling terminal.
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return std::make_unique<TtyBackend>(fd);
  }
  return MakeHeadlessBackend(stderr, env->GetEnv("VEXOREC_ANSWERS"));
}

}  // namespace vexorec
