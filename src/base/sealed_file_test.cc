// SPDX-License-Identifier: Apache-2.0
#include "base/sealed_file.h"

#include <gtest/gtest.h>

#include "base/test_env.h"

namespace vexorec {
namespace {

class SealedFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) { return env.PrivateFolder() + name; }
  std::string Raw(const std::string& name) {
    std::string content;
    env.ReadFile(Path(name), &content);
    return content;
  }
  bool Read(const std::string& name, std::string* data) {
    return ReadSealedFile(&env, Path(name), data);
  }

  TempDir dir;
  TestEnv env;
  const std::string data{"sessions\0and secrets\r\n\x1a", 24};
};

TEST_F(SealedFileTest, WhatTheUserWroteComesBack) {
  ASSERT_TRUE(WriteSealedFile(&env, Path("a.tls"), data));
  std::string back;
  EXPECT_TRUE(Read("a.tls", &back));
  EXPECT_EQ(back, data);
  // The user's key: 32 random bytes, made once, kept for later writes.
  const std::string key = Raw("seal.key");
  EXPECT_EQ(key.size(), 32u);
  ASSERT_TRUE(WriteSealedFile(&env, Path("b.tls"), ""));
  EXPECT_TRUE(Read("b.tls", &back));
  EXPECT_EQ(back, "");
  EXPECT_EQ(Raw("seal.key"), key);
}

// Whatever was not sealed by this user's key, for this name, reads as no
// file: a plain or forged content, any change, a file moved to another
// name, or a file sealed under a key that is no longer the user's.
TEST_F(SealedFileTest, AnythingElseReadsAsNone) {
  ASSERT_TRUE(WriteSealedFile(&env, Path("a.tls"), data));
  const std::string sealed = Raw("a.tls");
  std::string back;
  for (size_t at = 0; at < sealed.size(); ++at) {
    std::string changed = sealed;
    changed[at] ^= 0x01;
    ASSERT_TRUE(env.WriteFile(Path("a.tls"), changed, 0600));
    EXPECT_FALSE(Read("a.tls", &back)) << at;
    EXPECT_EQ(back, "");
  }
  for (const std::string& content :
       {std::string(), data, sealed.substr(0, sealed.size() - 1), sealed + "x",
        std::string("vexorec sealed 1\n") + data + std::string(32, '\0')}) {
    ASSERT_TRUE(env.WriteFile(Path("a.tls"), content, 0600));
    EXPECT_FALSE(Read("a.tls", &back));
  }
  ASSERT_TRUE(env.WriteFile(Path("b.tls"), sealed, 0600));
  EXPECT_FALSE(Read("b.tls", &back));

  ASSERT_TRUE(env.WriteFile(Path("a.tls"), sealed, 0600));
  EXPECT_TRUE(Read("a.tls", &back));
  ASSERT_EQ(env.DeleteFile(Path("seal.key")), 0);
  EXPECT_FALSE(Read("a.tls", &back));
  EXPECT_FALSE(env.FileExists(Path("seal.key")));  // reading makes no key
  ASSERT_TRUE(WriteSealedFile(&env, Path("c.tls"), data));
  ASSERT_TRUE(env.WriteFile(Path("a.tls"), sealed, 0600));
  EXPECT_FALSE(Read("a.tls", &back));
  EXPECT_TRUE(Read("c.tls", &back));
}

}  // namespace
}  // namespace vexorec
