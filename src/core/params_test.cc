// SPDX-License-Identifier: Apache-2.0
#include "core/params.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

// Follows arguments through to positions and settings. Parse runs the three steps in the order
// they depend on each other: the joined text, the positions cut from it, then the settings read
// from those. The tests go through tables of cases and print the failing input. The masking tests
// compare the whole argument memory or command line, so a character changed outside the password
// shows up as well.
Settings Parse(const std::vector<std::string>& args) {
  Settings s;
  s.params.joined = JoinArguments(args);
  s.params.positions = SplitParameters(s.params.joined);
  ApplyParameters(s);
  return s;
}

TEST(ParamsTest, JoiningAndSplitting) {
  // A case lists the leading positions it cares about; those after its last entry are not
  // compared.
  struct Case {
    std::vector<std::string> args;
    std::vector<const char*> positions;  // nullptr: missing.
  } cases[] = {
      // Blanks vanish; two arguments join without a separator.
      {{"0,,cert.pfx,", ",N"}, {"0", "", "cert.pfx", "S", "N", "", "", "G"}},
      {{"1"}, {"1", nullptr, "certif.pfx", "S", "", "", "", "G", "", "", "", "", nullptr}},
      // An empty position 1 stays empty; only a missing one becomes "0".
      {{",x,,,in,out,pw,T"}, {"", "x", "certif.pfx", "S", "in", "out", "pw", "T"}},
      {{"0,,c.pfx,N,a b,,,C,123"}, {"0", "", "c.pfx", "N", "ab", "", "", "C", "123"}},
      {{"0,,,,,,,G,,,,,db,14,15,16"},
       {"0", "", "certif.pfx", "S", "", "", "", "G", "", "", "", "", "db", "14", "15", "16"}},
  };
  for (const auto& c : cases) {
    Settings s = Parse(c.args);
    // An assertion that ends the test, as the loop below indexes the list. It asks for at least 14
    // because a longer list is not cut: the last case has 16 positions.
    ASSERT_GE(s.params.positions.size(), 14u);
    for (size_t i = 0; i < c.positions.size(); ++i) {
      if (c.positions[i]) {
        ASSERT_TRUE(s.params.positions[i].has_value()) << c.args[0] << " pos " << i + 1;
        EXPECT_EQ(*s.params.positions[i], c.positions[i]) << c.args[0] << " pos " << i + 1;
      } else {
        EXPECT_FALSE(s.params.positions[i].has_value()) << c.args[0] << " pos " << i + 1;
      }
    }
  }
}

TEST(ParamsTest, ArgumentsAfterTheFourteenthAreIgnored) {
  // Fourteen arguments of one character each, so the length of the joined text tells how many were
  // taken.
  std::vector<std::string> args(14, "a");
  args.push_back("IGNORED");
  EXPECT_EQ(JoinArguments(args), std::string(14, 'a'));
}

TEST(ParamsTest, PasswordArgumentIsMaskedInPlace) {
  const struct {
    std::vector<std::string> args, masked;
  } cases[] = {
      {{"0,,cert.pfx,S,in,out,clave,H,1"}, {"0,,cert.pfx,S,in,out,*****,H,1"}},
      // Split over arguments, blanks included; the eighth position stays.
      {{"0,,c.pfx,S,,", ",cl", "a ve", ",G"}, {"0,,c.pfx,S,,", ",**", "****", ",G"}},
      {{"0,,c.pfx,S,,,", "clave"}, {"0,,c.pfx,S,,,", "*****"}},
      // No password, or no seventh position: nothing changes.
      {{"0,,c.pfx,S,,,,H"}, {"0,,c.pfx,S,,,,H"}},
      {{"0,,c.pfx"}, {"0,,c.pfx"}},
  };
  for (const auto& c : cases) {
    // Masking writes through the pointers, so it works on a copy and the case stays as it was for
    // the comparison.
    std::vector<std::string> memory = c.args;
    std::vector<char*> argv;
    for (std::string& a : memory) argv.push_back(a.data());
    // Parsed before masking, to have the eighth position to compare with afterwards.
    Settings before = Parse(c.args);
    MaskPasswordArgument(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(memory, c.masked) << c.args[0];
    // Commas are never overwritten, so the masked arguments still split at the same places and the
    // command is found where it was.
    EXPECT_EQ(Position(Parse(memory), 8), Position(before, 8));
  }
  // Only the first fourteen arguments form the list.
  std::vector<std::string> memory(14, ",");
  // Added before the pointers are taken, since a growing vector may move its strings.
  memory.push_back("x");
  std::vector<char*> argv;
  for (std::string& a : memory) argv.push_back(a.data());
  MaskPasswordArgument(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(memory.back(), "x");
}

// The line with the password's span overwritten, as Windows keeps it.
std::string MaskedCommandLine(const std::string& line) {
  // One unit for each byte, so the span's indexes also fit the narrow line that is masked below.
  const std::u16string wide(line.begin(), line.end());
  const auto [first, end] = PasswordSpanInCommandLine(wide);
  std::string masked = line;
  for (size_t i = first; i < end; ++i) masked[i] = '*';
  return masked;
}

TEST(ParamsTest, PasswordSpanOfAWindowsCommandLine) {
  const struct {
    const char* line;
    const char* masked;
  } cases[] = {
      {R"(vexorec.exe 0,,cert.pfx,S,in,out,clave,H,1)",
       R"(vexorec.exe 0,,cert.pfx,S,in,out,*****,H,1)"},
      // Commas and blanks in the program's name are not the list's.
      {R"("C:\Program Files\a,b,c\vexorec.exe" 0,,c.pfx,S,,,clave)",
       R"("C:\Program Files\a,b,c\vexorec.exe" 0,,c.pfx,S,,,*****)"},
      // Over several arguments: what lies between the first and the last
      // character goes too.
      {R"(v.exe "0,,c.pfx,S,," ,cl "a ve" ,G)", R"(v.exe "0,,c.pfx,S,," ,********" ,G)"},
      // Escaped quotes and backslashes; a quoted comma still ends it.
      {R"(v.exe 0,,c,S,,,a\"b\\"c,d" ,H)", R"(v.exe 0,,c,S,,,********,d" ,H)"},
      {R"(v.exe "0,,c,S,,,a""b" ,H)", R"(v.exe "0,,c,S,,,****" ,H)"},
      {"v.exe\t0,,c,S,,,\tpw\t,H", "v.exe\t0,,c,S,,,\t**\t,H"},
      // No password, no seventh position, or past the fourteenth argument.
      {"v.exe 0,,c.pfx,S,,,,H", "v.exe 0,,c.pfx,S,,,,H"},
      {"v.exe 0,,c.pfx", "v.exe 0,,c.pfx"},
      {"v.exe", "v.exe"},
      {R"(v.exe , , , , , , "" "" "" "" "" "" "" "" x)",
       R"(v.exe , , , , , , "" "" "" "" "" "" "" "" x)"},
  };
  // In the case with several arguments the span runs from the "c" of cl to the "e" of "a ve":
  // eight units, with the blank and the opening quote between them but not the closing quote. In
  // the last case six commas lead to position 7 and eight empty arguments use up the fourteen, so
  // the x no longer counts.
  for (const auto& c : cases) EXPECT_EQ(MaskedCommandLine(c.line), c.masked) << c.line;
}

TEST(ParamsTest, EmptyListAsksForUsage) {
  // The second list holds only blanks, which JoinArguments removes, so both arrive at
  // SplitParameters as an empty string.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{" ", "  "}}) {
    Settings s = Parse(args);
    EXPECT_EQ(s.params.positions.size(), 14u);
    EXPECT_EQ(Position(s, 1), "/H");
    // Index 2 is position 3: an empty list returns before the defaults are applied, so no
    // certif.pfx appears.
    EXPECT_FALSE(s.params.positions[2].has_value());
    EXPECT_TRUE(AsksUsage(s));
  }
}

TEST(ParamsTest, ModeUsageAndVersion) {
  struct Case {
    const char* first;
    bool usage;
    bool version;
    int mode;
  } cases[] = {
      {"A", true, false, 0},     {"?", true, false, 0},  {"/h", true, false, 0},
      {"ayuda", true, false, 0}, {"/", true, false, 0},  {"N", false, true, 0},
      {"v", false, true, 0},     {"/V", false, true, 0}, {"/version", false, true, 0},
      {"1", false, false, 1},    {"0", false, false, 0}, {"2", false, false, 0},
      {"01", false, false, 0},   {"", false, false, 0},  {"/X", false, false, 0},
  };
  for (const auto& c : cases) {
    // The added text keeps the list from being empty, so the case "" tests an empty position 1 and
    // not the missing list that turns into "/H".
    Settings s = Parse({std::string(c.first) + ",,x"});
    EXPECT_EQ(AsksUsage(s), c.usage) << c.first;
    // "/" is part of both patterns, so version is expected only where usage is not.
    EXPECT_EQ(!c.usage && AsksVersion(s), c.version) << c.first;
    EXPECT_EQ(s.params.mode, c.mode) << c.first;
    EXPECT_EQ(s.params.server_type, c.mode == 1 ? "P" : "H") << c.first;
  }
}

TEST(ParamsTest, SilentFlag) {
  struct Case {
    const char* value;
    bool silent;
  } cases[] = {{"", true},   {"S", true},  {"s", true},   {"Ss", true},
               {"N", false}, {"n", false}, {"SI", false}, {"X", false}};
  for (const auto& c : cases) {
    // The value lands in position 4. An empty one takes the default "S" and is silent, while "SI"
    // is not, as it is no part of "Ss".
    EXPECT_EQ(Parse({std::string("0,,c.pfx,") + c.value}).params.silent, c.silent) << c.value;
  }
}

TEST(ParamsTest, SourceType) {
  struct Case {
    const char* value;
    const char* type;
  } cases[] = {{"q", "MYSQL"},  {"Q", "MYSQL"}, {"Qq", "MYSQL"}, {"m", "MSSQL"},
               {"A", "ACCESS"}, {"QM", "CSV"},  {"", "CSV"},     {"X", "CSV"}};
  for (const auto& c : cases) {
    // The four commas after G put the value in position 12. "QM" is part of no single pattern and
    // falls through to CSV.
    EXPECT_EQ(Parse({std::string("0,,c.pfx,S,,,,G,,,,") + c.value}).params.source_type, c.type)
        << c.value;
  }
}

TEST(ParamsTest, TablesDumpInTestModeNotSilentInCurrentFolder) {
  // The empty positions 5 to 7 lie between N and T, which makes T position 8; both folders stay
  // empty because their default is empty too.
  Settings s = Parse({"0,,cert.pfx,N,,,,T"});
  EXPECT_EQ(Position(s, 8), "T");
  EXPECT_EQ(s.params.mode, 0);
  EXPECT_FALSE(s.params.silent);
  EXPECT_EQ(s.paths.input_folder, "");
  EXPECT_EQ(s.paths.output_folder, "");
  EXPECT_EQ(s.params.certificate, "cert.pfx");
}

}  // namespace
}  // namespace vexorec
