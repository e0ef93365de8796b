// SPDX-License-Identifier: Apache-2.0
#include "base/box_backend.h"

#include <algorithm>
#include <vector>

#include "base/codepage.h"
#include "base/console_text.h"

namespace vexorec {

namespace {

// Turns a kind, caption and text into a framed box of UTF-8 lines, and offers a backend that
// prints such boxes without waiting. RenderBox splits the text, converts and filters the lines,
// then pads the rows to the widest one. HeadlessBackend prints the result and answers questions
// from a prepared string; pos_ keeps the place in it from one question to the next.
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
  // What follows the last break is a line too, even when empty: "a\n" gives "a" and "", and an
  // empty text gives one empty line, so a box has at least one text row.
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
    // In UTF-8 a C1 character is C2 followed by 80 to 9F; the pair becomes a single '?', while C2
    // A0 passes unchanged.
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
  // Continuation bytes (10xxxxxx) are not counted: C3 91 is two bytes but one column.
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
    WriteUtf8(out_, box);
    std::fflush(out_);
    return answer;
  }

  void Beep() override {}

  // Looks ahead from pos_ without moving it, so no answer is used up.
  bool CanAnswer() override { return answers_.find_first_of("YyNn", pos_) != std::string::npos; }

 private:
  // Skips other characters and uses up the letter it returns: "y,N" answers Yes, then No, then No
  // from there on.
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

}  // namespace

std::string RenderBox(BoxKind kind, const std::string& caption, const std::string& text) {
  std::vector<std::string> lines;
  // Splitting comes first because Printable would turn the line breaks into '?'.
  for (const auto& l : SplitLines(text)) lines.push_back(Printable(Cp1252ToUtf8(l)));
  std::string title = std::string(IconLabel(kind)) + Printable(Cp1252ToUtf8(caption));
  size_t width = Columns(title);
  for (const auto& l : lines) width = std::max(width, Columns(l));
  // The two extra dashes cover the blanks beside the text: title "[!] Hi" over "abc" gives width
  // 6, 8 dashes and three padding blanks after "abc".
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

}  // namespace vexorec
