// SPDX-License-Identifier: Apache-2.0
#include "input/ini_file.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

// Checks the parser through its public lookups only, each test building an IniFile from a literal
// text. The first test packs the syntax rules into one content and compares a table of keys with
// it; the others cover fallbacks and the length limit.
TEST(IniFileTest, ProfileSemantics) {
  // IP ends in a lone LF and EMPTY in a lone CR, so a splitter that knew only CR LF would merge
  // them with the lines that follow.
  const std::string content =
      "ip=ignored before any section\r\n"
      "[Otra]\r\nPUERTO=1\r\n"
      "  [ conexion ]  \r\n"
      "; PUERTO=2 is a comment\r\n"
      "  puerto  =  3307  \r\n"
      "Puerto=9999\r\n"
      "USUARIO=\"  quoted user  \"\r\n"
      "PASSWORD='single'\r\n"
      "IP=\"unbalanced\n"
      "EMPTY=\r"
      "NOEQUALS\r\n"
      "[CONEXION]\r\nEXTRA=second section of the same name is ignored\r\n";
  IniFile ini(content);
  struct Case {
    const char* key;
    std::optional<std::string> expected;
  } cases[] = {
      {"PUERTO", "3307"},  // Case-insensitive, blanks dropped, the first one wins.
      {"usuario", "  quoted user  "},
      {"PASSWORD", "single"},
      {"IP", "\"unbalanced"},
      {"EMPTY", ""},
      {"NOEQUALS", std::nullopt},
      {"EXTRA", std::nullopt},
      {"MISSING", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ini.Get("CONEXION", c.key), c.expected) << c.key;
  EXPECT_EQ(ini.Get("otra", "puerto"), "1");
}

TEST(IniFileTest, EmptyOrMissingValueTakesTheFallback) {
  // USUARIO is present but empty and PASSWORD is absent, which are the two separate ways to the
  // fallback.
  IniFile ini("[CONEXION]\nUSUARIO=\nIP=10.0.0.1\n");
  EXPECT_EQ(ini.GetOr("CONEXION", "USUARIO", "root"), "root");
  EXPECT_EQ(ini.GetOr("CONEXION", "PASSWORD", "default"), "default");
  EXPECT_EQ(ini.GetOr("CONEXION", "IP", "x"), "10.0.0.1");
  EXPECT_EQ(IniFile("").GetOr("CONEXION", "IP", "x"), "x");
}

TEST(IniFileTest, ValuesAreCutAt1023Characters) {
  IniFile ini("[S]\nK=" + std::string(2000, 'v') + "\n");
  EXPECT_EQ(ini.Get("S", "K")->size(), IniFile::kMaxValue);
}

}  // namespace
}  // namespace vexorec
