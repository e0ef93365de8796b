// SPDX-License-Identifier: Apache-2.0
#include "base/tls_session_file.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

// Checks that encoded TLS sessions come back only while binding, clock and bytes all agree. The
// tests encode the same two sessions under one binding, then change one thing at a time: the
// binding, the time passed to the decoder, or the file's bytes. A wrong binding or damaged bytes
// must yield an empty list, whereas expiry drops sessions one by one.
const std::string kBinding = TlsSessionBinding("the certificate's bytes");
constexpr int64_t kNow = 1'800'000'000;

std::vector<TlsSession> TwoSessions() {
  // The explicit length 11 keeps the NUL and the "one" after it; without it the string would end
  // after 7 bytes.
  return {{"wsaa peer hash", std::string("session\0one", 11), kNow + 3600},
          {"rec peer hash", "session two", kNow + 60}};
}

bool Same(const std::vector<TlsSession>& a, const std::vector<TlsSession>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].peer_hash != b[i].peer_hash || a[i].data != b[i].data ||
        a[i].valid_until != b[i].valid_until) {
      return false;
    }
  }
  return true;
}

TEST(TlsSessionFileTest, SessionsComeBackForTheSameCertificate) {
  const std::string file = EncodeTlsSessions(kBinding, TwoSessions());
  EXPECT_TRUE(Same(DecodeTlsSessions(file, kBinding, kNow), TwoSessions()));
  EXPECT_TRUE(DecodeTlsSessions(EncodeTlsSessions(kBinding, {}), kBinding, kNow).empty());
}

TEST(TlsSessionFileTest, AnotherCertificateDropsThemAll) {
  const std::string file = EncodeTlsSessions(kBinding, TwoSessions());
  EXPECT_TRUE(DecodeTlsSessions(file, TlsSessionBinding("a renewed certificate"), kNow).empty());
}

TEST(TlsSessionFileTest, OneFilePerCertificateAndMode) {
  // The directory brings its own trailing slash, and the flag changes only the ending.
  EXPECT_EQ(TlsSessionFilePath("/run/user/1000/vexorec/", "abc", true),
            "/run/user/1000/vexorec/vexorec_"
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad_prod.tls");
  EXPECT_EQ(TlsSessionFilePath("p/", "abc", false),
            "p/vexorec_ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad_test.tls");
}

TEST(TlsSessionFileTest, SessionsPastTheirLifetimeAreDropped) {
  const std::string file = EncodeTlsSessions(kBinding, TwoSessions());
  // At kNow + 60 the second session's valid_until equals the clock, and it must already be gone:
  // the limit is exclusive.
  const std::vector<TlsSession> left = DecodeTlsSessions(file, kBinding, kNow + 60);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].peer_hash, "wsaa peer hash");
  EXPECT_TRUE(DecodeTlsSessions(file, kBinding, kNow + 3600).empty());
}

TEST(TlsSessionFileTest, TruncatedOrDamagedFilesReadAsNone) {
  const std::string file = EncodeTlsSessions(kBinding, TwoSessions());
  for (size_t size = 0; size < file.size(); ++size) {
    EXPECT_TRUE(DecodeTlsSessions(file.substr(0, size), kBinding, kNow).empty()) << size;
  }
  for (size_t at = 0; at < file.size(); ++at) {
    std::string damaged = file;
    // Flipping one bit guarantees that the byte differs, whatever it held.
    damaged[at] ^= 0x20;
    EXPECT_TRUE(DecodeTlsSessions(damaged, kBinding, kNow).empty()) << at;
  }
  // One surplus byte at the end voids the whole file.
  EXPECT_TRUE(DecodeTlsSessions(file + "x", kBinding, kNow).empty());
}

TEST(TlsSessionFileTest, ForeignFilesReadAsNone) {
  for (const std::string& content :
       {std::string(), std::string("<?xml version=\"1.0\"?><loginTicketResponse/>"),
        std::string(4096, '\0'), std::string("vexorec TLS sessions 1\n") + std::string(200, 'x')}) {
    EXPECT_TRUE(DecodeTlsSessions(content, kBinding, kNow).empty());
  }
}

}  // namespace
}  // namespace vexorec
