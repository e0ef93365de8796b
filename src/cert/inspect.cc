// SPDX-License-Identifier: Apache-2.0
#include "cert/inspect.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>

#include "cert/cuit.h"
#include "cert/material.h"
#include "wsaa/certificate_cuit.h"

namespace vexorec {

namespace {

std::string TimeText(const ASN1_TIME* t) {
  std::tm tm{};
  if (ASN1_TIME_to_tm(t, &tm) != 1) return "?";
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d UTC", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Whole days from now to `t` (negative when `t` is past).
int DaysFromNow(const ASN1_TIME* t) {
  int days = 0, seconds = 0;
  if (ASN1_TIME_diff(&days, &seconds, nullptr, t) != 1) return 0;
  return days;
}

Issuer IssuerOf(X509_NAME* name) {
  const std::string org = NameEntry(name, "O");
  const std::string cn = NameEntry(name, "CN");
  if (org == "afip-sim") return Issuer::kAfipSim;
  if (org == "AFIP") {
    if (cn == "Computadores Test") return Issuer::kAfipTesting;
    if (cn == "AC Computadores") return Issuer::kAfipProduction;
  }
  return Issuer::kOther;
}

void ReadSubject(X509_NAME* name, Inspection* out) {
  out->subject = NameText(name);
  out->cuit = CuitFromSerialNumber(NameEntry(name, "serialNumber"));
  out->cuit_valid = IsValidCuit(out->cuit);
}

// True when one of the PEM certificates in `bundle` signed `certificate`.
bool SignedByOneOf(X509* certificate, const std::string& bundle) {
  BIO* bio = BIO_new_mem_buf(bundle.data(), static_cast<int>(bundle.size()));
  bool signed_by = false;
  while (X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    EVP_PKEY* ca_key = X509_get0_pubkey(ca);
    if (ca_key && X509_verify(certificate, ca_key) == 1) signed_by = true;
    X509_free(ca);
  }
  BIO_free(bio);
  ERR_clear_error();
  return signed_by;
}

}  // namespace

Inspection InspectCertificate(X509* certificate, EVP_PKEY* key, const std::string& simulator_cas) {
  Inspection in;
  ReadSubject(X509_get_subject_name(certificate), &in);
  in.issuer_name = NameText(X509_get_issuer_name(certificate));
  in.issuer = IssuerOf(X509_get_issuer_name(certificate));
  const ASN1_TIME* from = X509_get0_notBefore(certificate);
  const ASN1_TIME* to = X509_get0_notAfter(certificate);
  in.not_before = TimeText(from);
  in.not_after = TimeText(to);
  in.days_left = DaysFromNow(to);
  in.days_to_start = DaysFromNow(from);
  in.key_bits = EVP_PKEY_get_bits(X509_get0_pubkey(certificate));
  if (in.issuer == Issuer::kAfipSim && !simulator_cas.empty()) {
    in.issuer_checked = true;
    in.issuer_verified = SignedByOneOf(certificate, simulator_cas);
  }
  in.key_known = key != nullptr;
  in.key_matches = key != nullptr && KeyMatches(certificate, key);

  if (in.key_known && !in.key_matches) {
    in.diagnosis = "key-mismatch";
  } else if (X509_cmp_current_time(to) < 0) {
    in.diagnosis = "expired";
  } else if (X509_cmp_current_time(from) > 0) {
    in.diagnosis = "not-yet-valid";
  } else if (in.issuer == Issuer::kOther || (in.issuer_checked && !in.issuer_verified)) {
    in.diagnosis = "other-issuer";
  } else if (in.cuit.empty()) {
    in.diagnosis = "no-cuit";
  } else {
    in.diagnosis = "ok";
  }
  return in;
}

Inspection InspectRequest(X509_REQ* request) {
  Inspection in;
  X509_NAME* name = X509_REQ_get_subject_name(request);
  ReadSubject(name, &in);
  EVP_PKEY* key = X509_REQ_get0_pubkey(request);
  in.key_bits = key ? EVP_PKEY_get_bits(key) : 0;
  bool shape = X509_NAME_entry_count(name) == 4 && NameEntry(name, "C") == "AR" &&
               !NameEntry(name, "O").empty() && !NameEntry(name, "CN").empty() && in.cuit_valid;
  bool rsa = key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA && in.key_bits >= 2048;
  in.diagnosis = shape && rsa ? "ok" : "bad-request";
  return in;
}

}  // namespace vexorec
