// SPDX-License-Identifier: Apache-2.0
// The integration guides' worked examples, run as they are written: every
// example block of docs/guia-integracion.md and docs/integration-guide.md
// is carried out against afip-sim in document order, and every file the
// guide shows is compared with the file the run left, so the guides
// cannot drift from the program.
//
// Blocks are fenced code blocks whose info string starts with one of:
//   input PARTY FILE    the lines of a file written before the next run
//   run PARTY [NOW]     one vexorec run in the party's folder: the block's
//                       line is the parameter list; NOW "hh:mm:ss" sets the
//                       clock of the run (default 10:00:00 of 2026-03-02)
//   output PARTY FILE   the lines of a file the last run left
//   listing PARTY DIR   the names of the files in the party's folder DIR
//   boxes PARTY         the boxes the last run showed, each as "KIND: text"
//                       with the text's lines on lines of their own
// A line of a block stands for a line of the file ended by CR LF; the
// files hold the run's code page (CP437), the guide shows it in UTF-8. The
// one value that changes from run to run, the authorization code AFIP
// gives an emitted waybill (14 digits beginning with 7), is compared as
// "any such code".
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "base/codepage.h"
#include "sim_fixture.h"

namespace e2e {
namespace {

struct Block {
  int line = 0;  // of the opening fence
  std::vector<std::string> words;
  std::vector<std::string> lines;
};

std::vector<Block> ExampleBlocks(const std::string& markdown) {
  static const std::set<std::string> kKinds = {"input", "run", "output", "listing", "boxes"};
  std::vector<Block> blocks;
  std::istringstream in(markdown);
  std::string line;
  Block* open = nullptr;
  bool other_fence = false;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.rfind("```", 0) == 0) {
      if (open || other_fence) {
        open = nullptr;
        other_fence = false;
        continue;
      }
      std::istringstream info(line.substr(3));
      Block b;
      b.line = n;
      for (std::string w; info >> w;) b.words.push_back(w);
      if (!b.words.empty() && kKinds.count(b.words[0])) {
        blocks.push_back(b);
        open = &blocks.back();
      } else {
        other_fence = true;
      }
      continue;
    }
    if (open) open->lines.push_back(line);
  }
  return blocks;
}

// Replaces every authorization code (a word of 14 digits starting with 7)
// by a placeholder: the one value that changes from run to run.
std::string MaskAuthorizationCodes(const std::string& text) {
  auto is_word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && is_word(text[end])) ++end;
    if (end == i) {
      out += text[i++];
      continue;
    }
    const std::string_view word(text.data() + i, end - i);
    const bool code =
        word.size() == 14 && word[0] == '7' &&
        std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    out += code ? std::string_view("<COD-AUTORIZACION>") : word;
    i = end;
  }
  return out;
}

std::string FileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += vexorec::FromUtf8(l, "CP437") + "\r\n";
  return text;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class GuideTest : public SimTest {
 protected:
  void SetUp() override {
    AddParty(issuer);
    AddParty(holder);
    AddParty(receiver);
  }

  const Party* PartyNamed(const std::string& name) {
    for (const Party* p : {&issuer, &holder, &receiver}) {
      if (p->folder == name) return p;
    }
    return nullptr;
  }

  // Carries out the guide's blocks in order; returns the command letters
  // its runs used.
  std::set<std::string> Follow(const std::string& guide) {
    std::set<std::string> letters;
    std::string markdown = ReadFile(std::string(VEXOREC_DOCS_DIR) + "/" + guide);
    std::vector<Block> blocks = ExampleBlocks(markdown);
    EXPECT_GT(blocks.size(), 10u) << guide;
    for (const Block& b : blocks) {
      const std::string where = guide + ":" + std::to_string(b.line);
      const Party* party = b.words.size() > 1 ? PartyNamed(b.words[1]) : nullptr;
      if (!party) {
        ADD_FAILURE() << where << ": no party named";
        continue;
      }
      const std::string kind = b.words[0];
      const std::string arg = b.words.size() > 2 ? b.words[2] : "";
      if (kind == "input") {
        WriteFile(PathOf(*party, arg), FileText(b.lines));
      } else if (kind == "run") {
        if (b.lines.size() != 1) {
          ADD_FAILURE() << where << ": a run block holds one parameter list";
          continue;
        }
        auto env = sim().ClientEnv();
        env["VEXOREC_NOW"] = "2026-03-02 " + (arg.empty() ? "10:00:00" : arg) + ".000";
        env["XDG_RUNTIME_DIR"] = dir.path();
        env["VEXOREC_UI"] = "headless";
        env["VEXOREC_BOXES"] = PathOf(*party, "boxes.jsonl");
        std::remove(env["VEXOREC_BOXES"].c_str());
        Outcome o = RunProgram({VEXOREC_BINARY, b.lines[0]}, dir / party->folder, env);
        EXPECT_EQ(o.exit_code, 0) << where << o.err;
        std::vector<std::string> fields;
        std::istringstream list(b.lines[0]);
        for (std::string f; std::getline(list, f, ',');) fields.push_back(f);
        if (fields.size() > 7) letters.insert(fields[7]);
      } else if (kind == "output") {
        std::string actual =
            Exists(PathOf(*party, arg)) ? ReadFile(PathOf(*party, arg)) : "(missing)";
        EXPECT_EQ(MaskAuthorizationCodes(actual), MaskAuthorizationCodes(FileText(b.lines)))
            << where << ": " << arg;
      } else if (kind == "boxes") {
        std::vector<std::string> shown;
        for (const std::string& box : Boxes(*party)) {
          std::istringstream lines(box);
          for (std::string l; std::getline(lines, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            shown.push_back(l);
          }
        }
        EXPECT_EQ(shown, b.lines) << where;
      } else if (kind == "listing") {
        EXPECT_EQ(Names(PathOf(*party, arg)), b.lines) << where << ": " << arg;
      }
    }
    return letters;
  }
};

const std::set<std::string> kEveryLetter = {"G",  "A", "D", "R", "X", "E",  "U",
                                            "C",  "T", "N", "O", "H", "L1", "L2",
                                            "L3", "M", "I", "S", "V", "P",  "W"};

// Every command, and a word that is none (told as such).
std::set<std::string> ExampleCommands() {
  std::set<std::string> commands = kEveryLetter;
  commands.insert("EMITIR");
  return commands;
}

TEST_F(GuideTest, SpanishGuideExamplesHold) {
  EXPECT_EQ(Follow("guia-integracion.md"), ExampleCommands());
}

TEST_F(GuideTest, EnglishGuideExamplesHold) {
  EXPECT_EQ(Follow("integration-guide.md"), ExampleCommands());
}

}  // namespace
}  // namespace e2e
