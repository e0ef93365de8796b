// SPDX-License-Identifier: Apache-2.0
#include "csr_signing.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <map>
#include <memory>

#include "clock.h"
#include "pki.h"
#include "state.h"
#include "store.h"

namespace afipsim {

namespace {

// Turns a PEM certificate request into a signed certificate, or into a sentence saying why it is
// refused. CsrRefusal parses the request, checks its signature and key and hands the subject to
// SubjectRefusal; an empty string means accepted. SignCertificateRequest runs that check first and
// then parses the same text again, so its later steps can rely on the four subject fields being
// there. The state folder and the store are opened only after the input has passed.
struct X509ReqFree {
  void operator()(X509_REQ* r) const { X509_REQ_free(r); }
};
using X509ReqPtr = std::unique_ptr<X509_REQ, X509ReqFree>;

X509ReqPtr ReadRequest(const std::string& pem) {
  // The BIO reads straight from pem's memory without copying it, so pem must stay alive until the
  // BIO is freed.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509ReqPtr req(PEM_read_bio_X509_REQ(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return req;
}

// The subject's entries by short name ("C", "O", "CN", "serialNumber"),
// each with its number of occurrences.
struct SubjectEntries {
  std::map<std::string, std::string> value;
  std::map<std::string, int> count;
};

SubjectEntries Entries(X509_NAME* name) {
  SubjectEntries out;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
    // Types unknown to OpenSSL have no short name and are counted together as "OID", a name
    // SubjectRefusal does not accept.
    std::string field = nid == NID_undef ? "OID" : OBJ_nid2sn(nid);
    unsigned char* utf8 = nullptr;
    int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    // A repeated field overwrites the earlier value, so only the count shows the repetition. A
    // failed conversion has a negative length and is kept as an empty value.
    out.value[field] = len > 0 ? std::string(reinterpret_cast<char*>(utf8), len) : "";
    OPENSSL_free(utf8);
    ++out.count[field];
  }
  return out;
}

std::string SubjectRefusal(X509_NAME* name) {
  SubjectEntries e = Entries(name);
  // The map is sorted by name, which settles the message when several entries are wrong: with CN
  // twice and an extra OU, CN is reported.
  for (const auto& [field, n] : e.count) {
    if (field != "C" && field != "O" && field != "CN" && field != "serialNumber") {
      return "the subject holds " + field + ", which AFIP does not accept";
    }
    if (n > 1) return "the subject holds " + field + " more than once";
  }
  // Indexing a missing field yields an empty string, so absent and empty fields are refused alike.
  if (e.value["C"] != "AR") return "the subject's country must be C=AR";
  if (e.value["O"].empty()) return "the subject lacks the organisation (O)";
  if (e.value["CN"].empty()) return "the subject lacks the alias (CN)";
  const std::string& serial = e.value["serialNumber"];
  // "CUIT " takes 5 characters and the number 11, hence 16.
  if (serial.rfind("CUIT ", 0) != 0 || serial.size() != 16) {
    return "the subject's serialNumber must be \"CUIT\", a blank and 11 digits";
  }
  if (!IsValidCuit(serial.substr(5))) {
    return "the CUIT " + serial.substr(5) + " of the subject has a wrong check digit";
  }
  return "";
}

}  // namespace

std::string CsrRefusal(const std::string& csr_pem) {
  X509ReqPtr req = ReadRequest(csr_pem);
  if (!req) return "not a PEM certificate request";
  EVP_PKEY* key = X509_REQ_get0_pubkey(req.get());
  // X509_REQ_verify gives 0 for a wrong signature and a negative number on an error, so only 1
  // passes. The key belongs to req and is not freed here.
  if (key == nullptr || X509_REQ_verify(req.get(), key) != 1) {
    return "the request is not signed by its own key";
  }
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key) < 2048) {
    return "the request's key must be RSA of 2048 bits or more";
  }
  return SubjectRefusal(X509_REQ_get_subject_name(req.get()));
}

bool SignCertificateRequest(const SignCsrOptions& o, std::string* error) {
  std::string pem;
  if (!ReadFile(o.csr, &pem)) {
    *error = "cannot read " + o.csr;
    return false;
  }
  if (std::string refusal = CsrRefusal(pem); !refusal.empty()) {
    *error = o.csr + ": " + refusal;
    return false;
  }
  for (const std::string& c : o.represents) {
    if (!IsValidCuit(c)) {
      *error = "not a valid CUIT: " + c;
      return false;
    }
  }
  X509ReqPtr req = ReadRequest(pem);
  X509_NAME* name = X509_REQ_get_subject_name(req.get());
  SubjectEntries e = Entries(name);

  int64_t now = SystemNowSeconds();
  StatePaths paths(o.state_dir);
  Authority authority;
  if (!EnsureState(paths, now, &authority, error)) return false;
  auto store = Store::Open(paths.database, error);
  if (!store) return false;

  // The subject goes into the certificate in AFIP's order, whatever the
  // request's order was.
  CertProfile profile;
  profile.subject = {{"C", e.value["C"]},
                     {"O", e.value["O"]},
                     {"CN", e.value["CN"]},
                     {"serialNumber", e.value["serialNumber"]}};
  profile.not_before = o.valid_from_s ? *o.valid_from_s : now;
  // Widened before multiplying, since days in seconds pass the range of int beyond 24855 days. The
  // default 730 days make 63072000 seconds.
  profile.not_after = profile.not_before + static_cast<int64_t>(o.days) * 24 * 3600;
  X509Ptr cert = MakeCertificate(profile, X509_REQ_get0_pubkey(req.get()), authority.ca_cert.get(),
                                 authority.ca_key.get());
  if (!cert) {
    *error = "cannot build the certificate";
    return false;
  }
  // A certificate is public, so it is not written as a secret file.
  if (!WriteFile(o.out, CertToPem(cert.get()), false)) {
    *error = "cannot write " + o.out;
    return false;
  }
  const std::string cuit = e.value["serialNumber"].substr(5);
  if (!store->PutCert(
          CertificateRecord(cert.get(), cuit, e.value["CN"], o.represents, o.services))) {
    *error = "cannot register the certificate in " + paths.database;
    return false;
  }
  return true;
}

}  // namespace afipsim
