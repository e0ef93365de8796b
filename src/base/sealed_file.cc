// SPDX-License-Identifier: Apache-2.0
#include "base/sealed_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>

#include "base/system_random.h"

namespace vexorec {

namespace {

// Layout: the magic line, the content, then the HMAC-SHA256, under the user's key,
// of the file's name, a newline, the magic line and the content.
constexpr char kMagic[] = "vexorec sealed 1\n";
constexpr size_t kMagicSize = sizeof kMagic - 1;
constexpr size_t kTagSize = 32;
constexpr char kKeyName[] = "seal.key";
constexpr size_t kKeySize = 32;

// The name after the last '/' or '\'.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Tag(const std::string& key, const std::string& path, const std::string& sealed_body) {
  const std::string input = BaseName(path) + "\n" + sealed_body;
  unsigned char tag[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(input.data()), input.size(), tag, &size) ||
      size != kTagSize) {
    return "";
  }
  return std::string(reinterpret_cast<const char*>(tag), size);
}

void Forget(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

bool ReadKey(Env* env, const std::string& path, std::string* key) {
  if (env->ReadOwnFile(path, key) && key->size() == kKeySize) return true;
  Forget(*key);
  return false;
}

// The user's key into *key; with `make`, a new one when there is none
// (made under a lock, so that two first runs agree on one key). A key file
// that is not the user's own, or not a key, is replaced.
bool UserKey(Env* env, bool make, std::string* key) {
  const std::string folder = env->PrivateFolder();
  if (folder.empty()) return false;
  const std::string path = folder + kKeyName;
  if (ReadKey(env, path, key)) return true;
  if (!make) return false;
  std::unique_ptr<FileLock> lock;
  if (env->LockFile(path + ".lock", kOwnLockWaitSeconds, &lock) != LockState::kTaken) return false;
  if (ReadKey(env, path, key)) return true;
  if (!SystemRandomBytes(kKeySize, key)) return false;
  if (env->WriteFile(path, *key, 0600, Sync::kDurable)) return true;
  Forget(*key);
  return false;
}

}  // namespace

bool WriteSealedFile(Env* env, const std::string& path, const std::string& data, Sync sync) {
  std::string key;
  if (!UserKey(env, true, &key)) return false;
  std::string content = kMagic + data;
  const std::string tag = Tag(key, path, content);
  Forget(key);
  if (tag.empty()) return false;
  content += tag;
  return env->WriteFile(path, content, 0600, sync);
}

bool ReadSealedFile(Env* env, const std::string& path, std::string* data) {
  data->clear();
  std::string content;
  if (!env->ReadOwnFile(path, &content) || content.size() < kMagicSize + kTagSize ||
      content.compare(0, kMagicSize, kMagic) != 0) {
    return false;
  }
  std::string key;
  if (!UserKey(env, false, &key)) return false;
  const size_t body = content.size() - kTagSize;
  const std::string tag = Tag(key, path, content.substr(0, body));
  Forget(key);
  if (tag.size() != kTagSize || CRYPTO_memcmp(tag.data(), content.data() + body, kTagSize) != 0) {
    return false;
  }
  data->assign(content, kMagicSize, body - kMagicSize);
  return true;
}

}  // namespace vexorec
