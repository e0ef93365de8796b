// SPDX-License-Identifier: Apache-2.0
#include "wsaa/key_file.h"

#include <openssl/crypto.h>

namespace vexorec {

namespace {

constexpr int kSecretMode = 0600;

void Forget(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace

std::string KeyFileText(EVP_PKEY* key, const std::string& password) {
  std::string pem = PrivateKeyPem(key, password);
  if (pem.empty() || pem.back() != '\n') {
    Forget(pem);
    return "";
  }
  pem.pop_back();
  pem += "\r\n";
  return pem;
}

bool EncryptClearKeyFile(Env* env, const std::string& path, const std::string& password) {
  if (password.empty()) return false;
  std::string pem;
  if (!env->ReadOwnFile(path, &pem, nullptr, kCertificateFileLimit)) return false;
  EvpPkeyPtr key = ReadPrivateKeyPem(pem, "");
  Forget(pem);
  if (!key) return false;
  const std::string text = KeyFileText(key.get(), password);
  return !text.empty() && env->WriteFile(path, text, kSecretMode);
}

}  // namespace vexorec
