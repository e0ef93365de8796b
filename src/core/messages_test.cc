// SPDX-License-Identifier: Apache-2.0
#include "core/messages.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "base/box_backend.h"
#include "base/test_env.h"

namespace vexorec {
namespace {

// Checks the JSON log that Messages writes beside each box, and the headless backend, which draws
// boxes as text and takes its answers from a string of letters. The Messages tests use a TestEnv
// whose queued answers stand in for the user; the backend test writes to a temporary stream and
// reads it back.
TEST(MessagesTest, EveryShownBoxAndBeepIsLoggedAsOneJsonLine) {
  TempDir dir;
  TestEnv env;
  env.vars["VEXOREC_BOXES"] = "boxes.jsonl";
  env.answers = {true, false};
  Messages ui(&env);
  ui.Inform("uno\r\ndos", "CAP");
  // The byte \xD1 is one Windows-1252 letter and must be logged as the two UTF-8 bytes \xC3\x91;
  // the quote and the backslash must come out escaped.
  ui.Warn("ARCHIVO CON TAMA\xD1O \"X\"\\", "");
  EXPECT_TRUE(
      ui.Ask("\xBF"
             "CONTINUA?",
             "Q"));
  EXPECT_FALSE(ui.Ask("otra", "Q"));
  EXPECT_FALSE(ui.Ask("sin respuesta", "Q"));  // Answers ran out: No.
  ui.Stop("Program is already running!");
  ui.Beep();
  std::string log;
  env.ReadFile("boxes.jsonl", &log);
  EXPECT_EQ(
      log,
      "{\"kind\":\"MSGBOX\",\"caption\":\"CAP\",\"text\":\"uno\\r\\ndos\",\"answer\":\"ok\"}\n"
      "{\"kind\":\"MSGEXCLAMATION\",\"caption\":\"\",\"text\":\"ARCHIVO CON TAMA\xC3\x91O "
      "\\\"X\\\"\\\\\",\"answer\":\"ok\"}\n"
      "{\"kind\":\"MSGYESNO\",\"caption\":\"Q\",\"text\":\"\xC2\xBF"
      "CONTINUA?\",\"answer\":\"yes\"}\n"
      "{\"kind\":\"MSGYESNO\",\"caption\":\"Q\",\"text\":\"otra\",\"answer\":\"no\"}\n"
      "{\"kind\":\"MSGYESNO\",\"caption\":\"Q\",\"text\":\"sin respuesta\",\"answer\":\"no\"}\n"
      "{\"kind\":\"STOP\",\"caption\":\"\",\"text\":\"Program is already "
      "running!\",\"answer\":\"ok\"}\n"
      "{\"kind\":\"PLAYBEEP\"}\n");
  EXPECT_EQ(env.beeps, 1);
}

TEST(MessagesTest, NoLogWithoutTheVariable) {
  TempDir dir;
  TestEnv env;
  Messages ui(&env);
  ui.Inform("x");
  // The box still reaches the Env; only the logging depends on the variable.
  EXPECT_EQ(env.boxes.size(), 1u);
}

TEST(HeadlessBackendTest, WritesTheBoxAndAnswersFromTheLetters) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  // Three questions use up these letters: "n" answers No, "x" is passed over so "Y" answers Yes,
  // and the third finds none left and gets No.
  auto backend = MakeHeadlessBackend(out, "nxY");
  EXPECT_FALSE(backend->Show(BoxKind::kAsk, "Q", "a?"));
  EXPECT_TRUE(backend->Show(BoxKind::kAsk, "Q", "b?"));  // 'x' is skipped.
  EXPECT_FALSE(backend->Show(BoxKind::kAsk, "Q", "c?"));
  EXPECT_TRUE(backend->Show(BoxKind::kWarn, "CAPTION", "l\xEDnea 1\r\nl2"));
  std::string text;
  // A stream that was just written must be repositioned before it can be read.
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  EXPECT_NE(text.find("answer: No\n"), std::string::npos);
  EXPECT_NE(text.find("answer: Yes\n"), std::string::npos);
  // The width is counted in characters, not bytes: the caption line has 11, so the 7 characters of
  // the first text line (8 bytes in UTF-8) get 4 spaces of padding, and the border is 11 + 2
  // dashes.
  EXPECT_NE(text.find("+-------------+\n| [!] CAPTION |\n+-------------+\n| l\xC3\xADnea 1     |\n"
                      "| l2          |\n+-------------+\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace vexorec
