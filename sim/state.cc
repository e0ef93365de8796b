#include "state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace afipsim {

namespace {

constexpr int64_t kDay = 24 * 3600;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool MakeDirs(const std::string& dir) {
  std::string partial;
  for (size_t i = 0; i <= dir.size(); ++i) {
    if (i == dir.size() || (dir[i] == '/' && i > 0)) {
      partial = dir.substr(0, i);
      if (!Exists(partial) && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

}  // namespace

StatePaths::StatePaths(const std::string& d)
    : dir(d),
      ca_cert(d + "/ca.pem"),
      ca_key(d + "/ca.key"),
      server_cert(d + "/server.pem"),
      server_key(d + "/server.key"),
      ticket_key(d + "/wsaa-ticket.key"),
      database(d + "/afip-sim.db"),
      endpoint(d + "/endpoint.txt"),
      admin_token(d + "/admin.token") {}

bool ReadFile(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

bool WriteFile(const std::string& path, const std::string& data, bool secret) {
  // A name of this process's own, made here (O_EXCL) with the final mode:
  // never an older file reused with a looser one.
  static std::atomic<unsigned> serial{0};
  std::string tmp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(serial++);
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const mode_t mode = secret ? 0600 : 0644;
  int fd = open(tmp.c_str(), flags, mode);
  if (fd < 0 && errno == EEXIST && unlink(tmp.c_str()) == 0) fd = open(tmp.c_str(), flags, mode);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) {
      close(fd);
      unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool WriteAdminToken(const StatePaths& paths, std::string* token, std::string* error) {
  unsigned char random[32];
  if (RAND_bytes(random, sizeof random) != 1) {
    *error = "no random numbers for the admin token";
    return false;
  }
  static const char kHex[] = "0123456789abcdef";
  token->clear();
  for (unsigned char c : random) {
    *token += kHex[c >> 4];
    *token += kHex[c & 15];
  }
  if (!WriteFile(paths.admin_token, *token + "\n", true)) {
    *error = "cannot write " + paths.admin_token;
    return false;
  }
  return true;
}

bool ReadAdminToken(const StatePaths& paths, std::string* token) {
  if (!ReadFile(paths.admin_token, token)) return false;
  while (!token->empty() && (token->back() == '\n' || token->back() == '\r')) token->pop_back();
  return !token->empty();
}

bool EnsureState(const StatePaths& paths, int64_t now_s, Authority* out, std::string* error) {
  if (!MakeDirs(paths.dir)) {
    *error = "cannot create the state folder " + paths.dir + ": " + std::strerror(errno);
    return false;
  }
  if (!Exists(paths.ca_cert) || !Exists(paths.ca_key)) {
    EvpPkeyPtr key = GenerateRsaKey(2048);
    CertProfile profile;
    profile.subject = {{"C", "AR"}, {"O", "afip-sim"}, {"CN", "afip-sim CA"}};
    profile.not_before = now_s - kDay;
    profile.not_after = now_s + 20 * 365 * kDay;
    profile.is_ca = true;
    X509Ptr cert = MakeCertificate(profile, key.get(), nullptr, key.get());
    if (!cert || !WriteFile(paths.ca_key, KeyToPem(key.get()), true) ||
        !WriteFile(paths.ca_cert, CertToPem(cert.get()), false)) {
      *error = "cannot write the CA into " + paths.dir;
      return false;
    }
  }
  if (!Exists(paths.ticket_key)) {
    EvpPkeyPtr key = GenerateRsaKey(2048);
    if (!WriteFile(paths.ticket_key, KeyToPem(key.get()), true)) {
      *error = "cannot write " + paths.ticket_key;
      return false;
    }
  }
  std::string ca_pem, ca_key_pem, ticket_pem;
  if (!ReadFile(paths.ca_cert, &ca_pem) || !ReadFile(paths.ca_key, &ca_key_pem) ||
      !ReadFile(paths.ticket_key, &ticket_pem)) {
    *error = "cannot read the key files in " + paths.dir;
    return false;
  }
  out->ca_cert = CertFromPem(ca_pem);
  out->ca_key = KeyFromPem(ca_key_pem);
  out->ticket_key = KeyFromPem(ticket_pem);
  if (!out->ca_cert || !out->ca_key || !out->ticket_key) {
    *error = "damaged key files in " + paths.dir;
    return false;
  }
  return true;
}

bool WriteServerCertificate(const StatePaths& paths, const Authority& authority,
                            const std::vector<std::string>& names, int64_t now_s,
                            std::string* error) {
  std::string key_pem;
  EvpPkeyPtr key;
  if (ReadFile(paths.server_key, &key_pem)) key = KeyFromPem(key_pem);
  if (!key) {
    key = GenerateRsaKey(2048);
    if (!key || !WriteFile(paths.server_key, KeyToPem(key.get()), true)) {
      *error = "cannot write " + paths.server_key;
      return false;
    }
  }
  CertProfile profile;
  profile.subject = {
      {"C", "AR"}, {"O", "afip-sim"}, {"CN", names.empty() ? "localhost" : names[0]}};
  profile.not_before = now_s - kDay;
  profile.not_after = now_s + 825 * kDay;
  profile.server = true;
  profile.names = names;
  X509Ptr cert =
      MakeCertificate(profile, key.get(), authority.ca_cert.get(), authority.ca_key.get());
  if (!cert || !WriteFile(paths.server_cert, CertToPem(cert.get()), false)) {
    *error = "cannot write " + paths.server_cert;
    return false;
  }
  return true;
}

CertRecord CertificateRecord(X509* cert, const std::string& cuit, const std::string& alias,
                             const std::vector<std::string>& represents,
                             const std::vector<std::string>& services) {
  CertRecord record;
  record.fingerprint = Fingerprint(cert);
  record.dn = AfipStyleDn(X509_get_subject_name(cert));
  record.cuit = cuit;
  record.alias = alias;
  record.relations = {cuit};
  for (const std::string& c : represents) {
    if (c != cuit) record.relations.push_back(c);
  }
  record.services = services;
  return record;
}

}  // namespace afipsim
