// SPDX-License-Identifier: Apache-2.0
#include "wsaa/key_file.h"

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "wsaa/test_pki.h"

namespace vexorec {
namespace {

TEST(KeyFileTextTest, EncryptedUnderAPasswordAndPlainWithout) {
  const TestPki& pki = SharedTestPki();
  const struct {
    const char* password;
    const char* begin;
    const char* end;
  } cases[] = {
      {"secreto", "-----BEGIN ENCRYPTED PRIVATE KEY-----\n",
       "\n-----END ENCRYPTED PRIVATE KEY-----\r\n"},
      {"", "-----BEGIN PRIVATE KEY-----\n", "\n-----END PRIVATE KEY-----\r\n"},
  };
  for (const auto& c : cases) {
    const std::string text = KeyFileText(pki.key.get(), c.password);
    EXPECT_EQ(text.rfind(c.begin, 0), 0u) << c.password;
    ASSERT_GT(text.size(), std::string(c.end).size());
    EXPECT_EQ(text.substr(text.size() - std::string(c.end).size()), c.end) << c.password;
    EvpPkeyPtr key = ReadPrivateKeyPem(text, c.password);
    ASSERT_TRUE(key) << c.password;
    EXPECT_EQ(EVP_PKEY_eq(key.get(), pki.key.get()), 1);
  }
  EXPECT_FALSE(ReadPrivateKeyPem(KeyFileText(pki.key.get(), "secreto"), "otra"));
  EXPECT_FALSE(ReadPrivateKeyPem(KeyFileText(pki.key.get(), "secreto"), ""));
}

TEST(EncryptClearKeyFileTest, OnlyAPlainKeyUnderAPasswordIsRewritten) {
  TempDir dir;
  TestEnv env;
  const TestPki& pki = SharedTestPki();
  const std::string encrypted = KeyFileText(pki.key.get(), "otra");
  const struct {
    std::string content;  // "" for no file
    const char* password;
    bool rewritten;
  } cases[] = {
      {pki.key_pem, "secreto", true},
      {pki.key_pem, "", false},
      {encrypted, "secreto", false},
      {"-----BEGIN PRIVATE KEY-----\nnot a key\n", "secreto", false},
      {"", "secreto", false},
  };
  for (const auto& c : cases) {
    env.DeleteFile("k.key");
    if (!c.content.empty()) env.WriteFile("k.key", c.content, 0600);
    EXPECT_EQ(EncryptClearKeyFile(&env, "k.key", c.password), c.rewritten) << c.content;
    std::string after;
    EXPECT_EQ(env.ReadFile("k.key", &after), !c.content.empty());
    if (!c.rewritten) {
      EXPECT_EQ(after, c.content);
      continue;
    }
    EXPECT_EQ(after.find("BEGIN PRIVATE KEY"), std::string::npos);
    EvpPkeyPtr key = ReadPrivateKeyPem(after, c.password);
    ASSERT_TRUE(key);
    EXPECT_EQ(EVP_PKEY_eq(key.get(), pki.key.get()), 1);
  }
}

}  // namespace
}  // namespace vexorec
