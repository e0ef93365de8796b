#include "base/box_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/codepage.h"

namespace vexorec {

namespace {

const char* IconLabel(BoxKind kind) {
  switch (kind) {
    case BoxKind::kWarn:
      return "[!] ";
    case BoxKind::kAsk:
      return "[?] ";
    case BoxKind::kStop:
      return "[X] ";
    case BoxKind::kInform:
      break;
  }
  return "";
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else if (text[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  lines.push_back(line);
  return lines;
}

// The UTF-8 text with every control character (C0, DEL and C1) shown as
// '?': a text from an answer can then never send a terminal an escape
// sequence (ESC, CSI, OSC, BEL) nor move its cursor.
std::string Printable(std::string utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const bool c1 = c == 0xC2 && i + 1 < utf8.size() &&
                    static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
    if (c < 0x20 || c == 0x7F || c1) {
      out += '?';
      if (c1) ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Display width of a UTF-8 text (one column per character).
size_t Columns(const std::string& utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

class HeadlessBackend : public BoxBackend {
 public:
  HeadlessBackend(std::FILE* out, std::string answers) : out_(out), answers_(std::move(answers)) {}

  bool Show(BoxKind kind, const std::string& caption, const std::string& text) override {
    std::string box = RenderBox(kind, caption, text);
    bool answer = true;
    if (kind == BoxKind::kAsk) {
      answer = NextAnswer();
      box += std::string("answer: ") + (answer ? "Yes" : "No") + "\n";
    }
    std::fputs(box.c_str(), out_);
    std::fflush(out_);
    return answer;
  }

  void Beep() override {}

 private:
  bool NextAnswer() {
    while (pos_ < answers_.size()) {
      char c = answers_[pos_++];
      if (c == 'Y' || c == 'y') return true;
      if (c == 'N' || c == 'n') return false;
    }
    return false;
  }

  std::FILE* out_;
  std::string answers_;
  size_t pos_ = 0;
};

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
      if (n <= 0) return line.empty() ? "\x04" : line;
      if (c == '\n') return line;
      line += c;
    }
  }

  int fd_;
};

}  // namespace

std::string RenderBox(BoxKind kind, const std::string& caption, const std::string& text) {
  std::vector<std::string> lines;
  for (const auto& l : SplitLines(text)) lines.push_back(Printable(Cp1252ToUtf8(l)));
  std::string title = std::string(IconLabel(kind)) + Printable(Cp1252ToUtf8(caption));
  size_t width = Columns(title);
  for (const auto& l : lines) width = std::max(width, Columns(l));
  std::string rule = "+" + std::string(width + 2, '-') + "+\n";
  std::string out = rule;
  auto row = [&](const std::string& l) {
    out += "| " + l + std::string(width - Columns(l), ' ') + " |\n";
  };
  if (!title.empty()) {
    row(title);
    out += rule;
  }
  for (const auto& l : lines) row(l);
  out += rule;
  return out;
}

std::unique_ptr<BoxBackend> MakeHeadlessBackend(std::FILE* out, std::string answers) {
  return std::make_unique<HeadlessBackend>(out, std::move(answers));
}

std::unique_ptr<BoxBackend> MakeBoxBackend(Env* env) {
  std::string ui = env->GetEnv("VEXOREC_UI");
  if (ui != "headless") {
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return std::make_unique<TtyBackend>(fd);
  }
  return MakeHeadlessBackend(stderr, env->GetEnv("VEXOREC_ANSWERS"));
}

}  // namespace vexorec
