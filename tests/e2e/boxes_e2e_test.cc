// SPDX-License-Identifier: Apache-2.0
// How boxes reach the operator: on the terminal the run waits for the
// answer; without one it never waits.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

// Reads from the terminal until `marker` appears (or the child is gone).
bool ReadUntil(int fd, const std::string& marker, std::string* seen) {
  char buf[4096];
  while (seen->find(marker) == std::string::npos) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen->append(buf, static_cast<size_t>(n));
  }
  return true;
}

TEST(BoxesTest, TerminalBoxesWaitForTheOperator) {
  e2e::Folder dir;
  std::string boxes = dir / "boxes.jsonl";
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    setenv("DEBUG", "SI", 1);
    setenv("VEXOREC_BOXES", boxes.c_str(), 1);
    unsetenv("VEXOREC_UI");
    execl(VEXOREC_BINARY, VEXOREC_BINARY, "0,,cert.pfx,S,,,,T", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  // Host version box, "MODO DEBUG", then the parameter question.
  ASSERT_TRUE(ReadUntil(master, "Press Enter", &seen));
  EXPECT_NE(seen.find("MAYOR: "), std::string::npos);
  ASSERT_EQ(write(master, "\n", 1), 1);
  ASSERT_TRUE(ReadUntil(master, "MODO DEBUG", &seen));
  ASSERT_EQ(write(master, "\n", 1), 1);
  ASSERT_TRUE(ReadUntil(master, "Yes/No (y/n)?", &seen));
  EXPECT_NE(seen.find("COMANDO             : T"), std::string::npos);
  ASSERT_EQ(write(master, "n\n", 2), 2);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto lines = e2e::Lines(e2e::ReadFile(boxes));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[2].find("\"kind\":\"MSGYESNO\""), std::string::npos);
  EXPECT_NE(lines[2].find("\"answer\":\"no\""), std::string::npos);
}

TEST(BoxesTest, WithoutATerminalQuestionsTakeTheGivenAnswers) {
  e2e::Folder dir;
  std::map<std::string, std::string> env = {
      {"DEBUG", "si"}, {"VEXOREC_BOXES", dir / "boxes.jsonl"}, {"XDG_RUNTIME_DIR", dir.path()}};
  // No terminal and no answers: the question is answered No, nothing waits.
  auto outcome = e2e::RunProgram({VEXOREC_BINARY, "0,,cert.pfx,S,,,,T"}, dir.path(), env, 20);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_NE(outcome.err.find("answer: No"), std::string::npos);
  EXPECT_FALSE(e2e::Exists(dir / "vexoerro.txt"));
  // Answered Yes, the run goes on to its checks.
  env["VEXOREC_ANSWERS"] = "Y";
  outcome = e2e::RunProgram({VEXOREC_BINARY, "0,,cert.pfx,S,,,,T"}, dir.path(), env, 20);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(e2e::ReadFile(dir / "vexoerro.txt"), "FALTA ARCHIVO CERTIFICADO\r\n");
}

}  // namespace
