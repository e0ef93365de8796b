// SPDX-License-Identifier: Apache-2.0
#include "state.h"

#include <openssl/rand.h>

namespace afipsim {

namespace {

// Creates and reloads the keys, certificates and admin token that a simulator keeps in its state
// folder. EnsureState comes first: it makes the folder, fills in missing files and loads the
// Authority, with which WriteServerCertificate then signs. What exists is reused, so certificates
// and tickets issued earlier stay valid across restarts. Failures return false with a message in
// *error, except in ReadAdminToken, which has none. Times are in seconds.
constexpr int64_t kDay = 24 * 3600;

}  // namespace

// Only joins names; nothing is created or checked here.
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

bool WriteAdminToken(const StatePaths& paths, std::string* token, std::string* error) {
  unsigned char random[32];
  if (RAND_bytes(random, sizeof random) != 1) {
    *error = "no random numbers for the admin token";
    return false;
  }
  static const char kHex[] = "0123456789abcdef";
  token->clear();
  // Two digits per byte, high half first: 0x3f becomes 3f, so 32 bytes give 64 characters.
  for (unsigned char c : random) {
    *token += kHex[c >> 4];
    *token += kHex[c & 15];
  }
  // The newline goes only into the file; *token stays without it.
  if (!WriteFile(paths.admin_token, *token + "\n", true)) {
    *error = "cannot write " + paths.admin_token;
    return false;
  }
  return true;
}

bool ReadAdminToken(const StatePaths& paths, std::string* token) {
  if (!ReadFile(paths.admin_token, token)) return false;
  while (!token->empty() && (token->back() == '\n' || token->back() == '\r')) token->pop_back();
  // A file holding nothing but line ends counts as a failure.
  return !token->empty();
}

bool EnsureState(const StatePaths& paths, int64_t now_s, Authority* out, std::string* error) {
  if (!MakePrivateDirs(paths.dir)) {
    *error = "cannot create the state folder " + paths.dir + ": " + LastErrorText();
    return false;
  }
  // Certificate and key belong together, so if either is missing both are made anew, and
  // certificates signed by the former CA no longer chain to this one.
  if (!FileExists(paths.ca_cert) || !FileExists(paths.ca_key)) {
    EvpPkeyPtr key = GenerateRsaKey(2048);
    CertProfile profile;
    profile.subject = {{"C", "AR"}, {"O", "afip-sim"}, {"CN", "afip-sim CA"}};
    // Starting a day early lets a clock that runs somewhat behind accept the certificate.
    profile.not_before = now_s - kDay;
    profile.not_after = now_s + 20 * 365 * kDay;
    profile.is_ca = true;
    // With no issuer and its own key as the signer, the certificate is self-signed.
    X509Ptr cert = MakeCertificate(profile, key.get(), nullptr, key.get());
    if (!cert || !WriteFile(paths.ca_key, KeyToPem(key.get()), true) ||
        !WriteFile(paths.ca_cert, CertToPem(cert.get()), false)) {
      *error = "cannot write the CA into " + paths.dir;
      return false;
    }
  }
  if (!FileExists(paths.ticket_key)) {
    EvpPkeyPtr key = GenerateRsaKey(2048);
    if (!WriteFile(paths.ticket_key, KeyToPem(key.get()), true)) {
      *error = "cannot write " + paths.ticket_key;
      return false;
    }
  }
  // Fresh files are read back like old ones, so both take the same path through parsing.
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
  // A missing or unreadable key is replaced here, whereas EnsureState reports damaged files as an
  // error. The certificate itself is written anew on each call.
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
  // The holder's own CUIT comes first and is not repeated: A representing A and B gives A, B.
  record.relations = {cuit};
  for (const std::string& c : represents) {
    if (c != cuit) record.relations.push_back(c);
  }
  record.services = services;
  return record;
}

}  // namespace afipsim
