#include "cert/cert_tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "base/test_env.h"

namespace vexorec {
namespace {

// Answers the terminal's questions from a list; no terminal once it is empty.
class ScriptedPrompt : public SecretPrompt {
 public:
  explicit ScriptedPrompt(std::vector<std::string> answers) : answers_(std::move(answers)) {}
  bool Read(const std::string& prompt, std::string* out) override {
    prompts.push_back(prompt);
    if (next_ >= answers_.size()) return false;
    *out = answers_[next_++];
    return true;
  }
  std::vector<std::string> prompts;

 private:
  std::vector<std::string> answers_;
  size_t next_ = 0;
};

class CertToolTest : public ::testing::Test {
 protected:
  int Tool(const std::vector<std::string>& args, std::vector<std::string> answers = {}) {
    out.str("");
    err.str("");
    ScriptedPrompt prompt(std::move(answers));
    int code = RunCertTool(&env, args, out, err, &prompt);
    prompts = prompt.prompts;
    return code;
  }

  TempDir dir;
  TestEnv env;
  std::ostringstream out, err;
  std::vector<std::string> prompts;
};

const std::vector<std::string> kRequest = {"request", "--cuit", "20123456786", "--org", "Demo SA",
                                           "--alias", "demo",   "--lang",      "en"};

TEST_F(CertToolTest, RequestAsksThePasswordTwiceAndKeepsTheKeyPrivate) {
  ASSERT_EQ(Tool(kRequest, {"clave", "clave"}), kCertExitOk) << out.str() << err.str();
  EXPECT_EQ(prompts, (std::vector<std::string>{"Password for the key: ", "Repeat the password: "}));
#ifndef _WIN32  // Windows files have no POSIX modes.
  struct stat st;
  ASSERT_EQ(stat("demo.key", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
  EXPECT_TRUE(env.FileExists("demo.csr"));
  // A key whose certificate may already exist is never replaced.
  EXPECT_EQ(Tool(kRequest, {"clave", "clave"}), kCertExitFile);
}

TEST_F(CertToolTest, RefusalsLeaveNoFiles) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> answers;
    int code;
    const char* says;
  } cases[] = {
      {{"request", "--cuit", "20123456787", "--org", "X", "--alias", "x", "--lang", "en"},
       {"clave", "clave"},
       kCertExitUsage,
       "the CUIT 20123456787 is not valid"},
      {{"request", "--cuit", "20123456786", "--org", "X", "--alias", "x", "--password", "clave"},
       {},
       kCertExitUsage,
       "la contrase\xC3\xB1"
       "a no se acepta en la l\xC3\xAD"
       "nea de comandos"},
      {{"request", "--cuit", "20123456786", "--org", "X", "--alias", "x", "--lang", "en"},
       {"clave", "otra"},
       kCertExitUsage,
       "the passwords differ"},
      {{"request", "--cuit", "20123456786", "--org", "X", "--alias", "x", "--lang", "en"},
       {},
       kCertExitUsage,
       "no terminal to ask for the password: use --password-file"},
      {{"request", "--cuit", "20123456786", "--org", "X", "--alias", "../x", "--lang", "en"},
       {"clave", "clave"},
       kCertExitUsage,
       "the alias takes letters"},
      {{"check", "--mode", "2", "x.pfx", "--lang", "en"}, {}, kCertExitUsage, "check needs"},
      {{"sign", "--lang", "en"}, {}, kCertExitUsage, "unknown command: sign"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tool(c.args, c.answers), c.code) << c.says;
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
  }
  EXPECT_FALSE(env.FileExists("x.key"));
  EXPECT_FALSE(env.FileExists("x.csr"));
}

TEST_F(CertToolTest, ShowJudgesARequestAndNamesAWrongPassword) {
  env.WriteFile("clave.txt", "clave\r\n", 0600);
  ASSERT_EQ(Tool({"request", "--cuit", "20123456786", "--org", "Demo SA", "--alias", "demo",
                  "--password-file", "clave.txt"}),
            kCertExitOk);
  EXPECT_EQ(Tool({"show", "demo.csr", "--lang", "en"}), kCertExitOk);
  EXPECT_NE(out.str().find("Diagnosis [ok]: the request has the subject AFIP asks for"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(Tool({"pfx", "--key", "demo.key", "--cert", "demo.csr", "--out", "x.pfx"}, {"otra"}),
            kCertExitFile);
  EXPECT_NE(out.str().find("Diagn\xC3\xB3stico [wrong-password]"), std::string::npos) << out.str();
  EXPECT_FALSE(env.FileExists("x.pfx"));
}

}  // namespace
}  // namespace vexorec
