#include "wsaa/certificate_cuit.h"

#include <openssl/objects.h>

#include "wsaa/openssl_util.h"

namespace vexorec {

std::string CuitFromSerialNumber(const std::string& serial_number) {
  const std::string prefix = "CUIT ";
  if (serial_number.rfind(prefix, 0) != 0) return "";
  std::string digits = serial_number.substr(prefix.size());
  if (digits.size() != 11) return "";
  for (char c : digits) {
    if (c < '0' || c > '9') return "";
  }
  return digits;
}

std::string CuitFromCertificate(Env* env, const std::string& pkcs12_path,
                                const std::string& password, bool* password_refused) {
  if (password_refused) *password_refused = false;
  std::string der;
  if (!env->ReadFile(pkcs12_path, &der)) return "";
  Pkcs12Contents contents;
  Pkcs12Status status = ParsePkcs12(der, password, &contents);
  if (password_refused) *password_refused = status == Pkcs12Status::kBadPassword;
  if (status != Pkcs12Status::kOk) return "";
  X509_NAME* subject = X509_get_subject_name(contents.certificate.get());
  int index = X509_NAME_get_index_by_NID(subject, NID_serialNumber, -1);
  if (index < 0) return "";
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
  std::string value(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                    static_cast<size_t>(ASN1_STRING_length(data)));
  return CuitFromSerialNumber(value);
}

}  // namespace vexorec
