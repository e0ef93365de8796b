// SPDX-License-Identifier: Apache-2.0
#include "cert/rooted_env.h"

#include <gtest/gtest.h>

#include "base/test_env.h"

namespace vexorec {
namespace {

// Drives RootedEnv over a TestEnv and checks what changes on the way through: paths, answers to
// boxes and hidden variables. Each test declares the base first, because the wrapper keeps only a
// pointer to it.
TEST(RootedEnvTest, TakesRelativePathsInsideItsFolder) {
  TestEnv base;
  RootedEnv env(&base, "/work/out");
  struct Case {
    const char* path;
    const char* resolved;
  } cases[] = {
      {"pedido_ticket.xml", "/work/out/pedido_ticket.xml"},
      {"sub/x.tkt", "/work/out/sub/x.tkt"},
      {"/etc/ca.pem", "/etc/ca.pem"},
      {"C:\\vexorec\\cert.pfx", "C:\\vexorec\\cert.pfx"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(env.Resolve(c.path), c.resolved) << c.path;
  EXPECT_EQ(env.CurrentDir(), "/work/out");
}

TEST(RootedEnvTest, KeepsBoxesAnswersNoAndSignsInProcess) {
  TestEnv base;
  base.vars["SOLICITARTKT"] = "OPENSSL";
  base.vars["DEBUG"] = "SI";
  base.vars["VEXOREC_CA_FILE"] = "/etc/ca.pem";
  // With an empty root Resolve returns relative paths as they are, which the last check shows with
  // "x".
  RootedEnv env(&base, "");
  EXPECT_TRUE(env.ShowBox(BoxKind::kWarn, "caption", "ERROR AL CREAR x.key"));
  // The literal is split because "D" is a hex digit and would be taken into the \xBF escape.
  EXPECT_FALSE(env.ShowBox(BoxKind::kAsk, "caption",
                           "\xBF"
                           "Desea Reintentar?"));
  ASSERT_EQ(env.boxes().size(), 2u);
  EXPECT_EQ(env.boxes()[0].text, "ERROR AL CREAR x.key");
  EXPECT_TRUE(base.boxes.empty());
  EXPECT_EQ(env.GetEnv("SOLICITARTKT"), "");
  EXPECT_EQ(env.GetEnv("DEBUG"), "");
  EXPECT_EQ(env.GetEnv("VEXOREC_CA_FILE"), "/etc/ca.pem");
  EXPECT_EQ(env.Resolve("x"), "x");
}

}  // namespace
}  // namespace vexorec
