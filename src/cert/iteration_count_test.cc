// SPDX-License-Identifier: Apache-2.0
#include "cert/iteration_count.h"

#include <gtest/gtest.h>

#include "cert/material.h"
#include "wsaa/test_pki.h"

namespace vexorec {
namespace {

TEST(IterationCountTest, ReadsThePkcs12CountsWithoutThePassword) {
  const TestPki& pki = SharedTestPki();
  for (Pkcs12Ciphers ciphers : {Pkcs12Ciphers::kCurrent, Pkcs12Ciphers::kLegacy}) {
    const std::string der = MakePkcs12(pki, "clave", ciphers);
    EXPECT_EQ(Pkcs12Iterations(der, "", kMaxIterations), 2048u);
    EXPECT_EQ(Pkcs12Iterations(der, "clave", kMaxIterations), 2048u);
  }
  for (uint64_t claimed : {uint64_t{10000001}, uint64_t{1} << 40}) {
    EXPECT_EQ(Pkcs12Iterations(MakePkcs12ClaimingMacIterations(pki, "clave", claimed), "clave",
                               kMaxIterations),
              claimed);
  }
  EXPECT_EQ(Pkcs12Iterations(pki.certificate_pem, "", kMaxIterations), 0u);
}

TEST(IterationCountTest, ReadsTheCountOfAnEncryptedKeyOnly) {
  std::string key_pem, request_pem;
  ASSERT_TRUE(
      MakeKeyAndRequest({"20123456786", "Demo SA", "demo"}, "clave", &key_pem, &request_pem));
  EXPECT_EQ(KeyIterations(key_pem), 2048u);
  EXPECT_EQ(KeyIterations(SharedTestPki().key_pem), 0u);
}

}  // namespace
}  // namespace vexorec
