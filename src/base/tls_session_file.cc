// SPDX-License-Identifier: Apache-2.0
#include "base/tls_session_file.h"

#include "base/digest.h"

namespace vexorec {

namespace {

// Layout: the magic line; the binding (32 bytes); the session count
// (4 bytes); per session its lifetime (8 bytes), the peer hash and the
// session data, each preceded by its length (4 bytes); then the SHA-256 of
// everything before it. Numbers are little-endian.
constexpr char kMagic[] = "vexorec TLS sessions 1\n";
constexpr size_t kMagicSize = sizeof kMagic - 1;
constexpr size_t kDigestSize = 32;
// Bounds that no real file reaches, so that a foreign file costs nothing.
constexpr uint32_t kMaxSessions = 256;
constexpr uint32_t kMaxField = 64 * 1024;

void PutNumber(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutField(std::string* out, const std::string& field) {
  PutNumber(out, field.size(), 4);
  out->append(field);
}

// Reads the content front to back; any read past its end fails the reader.
class Reader {
 public:
  Reader(const std::string& content, size_t end) : content_(content), end_(end) {}

  bool ok() const { return ok_; }
  bool AtEnd() const { return at_ == end_; }

  uint64_t Number(int bytes) {
    if (!Take(static_cast<size_t>(bytes))) return 0;
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      value = (value << 8) | static_cast<unsigned char>(content_[at_ - bytes + i]);
    }
    return value;
  }

  std::string Bytes(size_t size) {
    if (!Take(size)) return "";
    return content_.substr(at_ - size, size);
  }

  std::string Field() {
    const uint64_t size = Number(4);
    if (size > kMaxField) ok_ = false;
    return ok_ ? Bytes(static_cast<size_t>(size)) : "";
  }

 private:
  bool Take(size_t size) {
    if (!ok_ || end_ - at_ < size) ok_ = false;
    if (ok_) at_ += size;
    return ok_;
  }

  const std::string& content_;
  size_t end_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::string TlsSessionBinding(const std::string& certificate_bytes) {
  return Sha256(certificate_bytes);
}

std::string TlsSessionFilePath(const std::string& folder, const std::string& certificate_bytes,
                               bool production) {
  return folder + "vexorec_" + Sha256Hex(certificate_bytes) +
         (production ? "_prod.tls" : "_test.tls");
}

std::string EncodeTlsSessions(const std::string& binding, const std::vector<TlsSession>& sessions) {
  std::string out = kMagic;
  out.append(binding);
  PutNumber(&out, sessions.size(), 4);
  for (const TlsSession& session : sessions) {
    PutNumber(&out, static_cast<uint64_t>(session.valid_until), 8);
    PutField(&out, session.peer_hash);
    PutField(&out, session.data);
  }
  out.append(Sha256(out));
  return out;
}

std::vector<TlsSession> DecodeTlsSessions(const std::string& content, const std::string& binding,
                                          int64_t now) {
  if (binding.size() != kDigestSize || content.size() < kMagicSize + 2 * kDigestSize ||
      content.compare(0, kMagicSize, kMagic) != 0) {
    return {};
  }
  const size_t body = content.size() - kDigestSize;
  if (Sha256(content.substr(0, body)) != content.substr(body)) return {};
  Reader reader(content, body);
  reader.Bytes(kMagicSize);
  if (reader.Bytes(kDigestSize) != binding) return {};
  const uint64_t count = reader.Number(4);
  if (count > kMaxSessions) return {};
  std::vector<TlsSession> sessions;
  for (uint64_t i = 0; i < count && reader.ok(); ++i) {
    TlsSession session;
    session.valid_until = static_cast<int64_t>(reader.Number(8));
    session.peer_hash = reader.Field();
    session.data = reader.Field();
    if (session.valid_until > now) sessions.push_back(std::move(session));
  }
  if (!reader.ok() || !reader.AtEnd()) return {};
  return sessions;
}

}  // namespace vexorec
