// SPDX-License-Identifier: Apache-2.0
#include "wsaa/cert_files.h"

#include <openssl/crypto.h>

#include <cstdio>

#include "base/dos_error.h"
#include "core/output_files.h"
#include "core/run_files.h"
#include "wsaa/openssl_util.h"

namespace vexorec {

namespace {

constexpr const char* kTempPem = "tempcrt.pem";
constexpr const char* kCommandDump = "comando2.bat";
constexpr int kSecretMode = 0600;
// What `openssl pkcs12` prints for a password the file refuses.
constexpr const char* kWrongPasswordDetail = "Mac verify error: invalid password?";

// What the `openssl pkcs12` command would have ended with: its exit code and
// its two outputs, from opening the PKCS#12 file in process.
struct Opened {
  int exit_code = 0;
  std::string out;
  std::string err;
  Pkcs12Contents contents;
};

Opened OpenPkcs12(Env* env, const std::string& path, const std::string& password) {
  Opened opened;
  std::string der;
  if (!env->ReadFile(path, &der, kCertificateFileLimit)) {
    opened.exit_code = 2;
    opened.err = "Error opening input file " + path;
    return opened;
  }
  switch (ParsePkcs12(der, password, &opened.contents)) {
    case Pkcs12Status::kOk:
    case Pkcs12Status::kIncomplete:  // The missing block is reported below.
      break;
    case Pkcs12Status::kBadPassword:
      opened.exit_code = 1;
      opened.err = kWrongPasswordDetail;
      break;
    case Pkcs12Status::kNotPkcs12:
      opened.exit_code = 13;
      opened.err = "Error loading PKCS12 file: not a PKCS#12 structure";
      break;
  }
  return opened;
}

std::string FailureText(const Opened& opened) {
  char code[16];
  std::snprintf(code, sizeof code, "%5d", opened.exit_code);
  std::string text = std::string("ERROR OPENSSL.EXE AL CREAR CRT Y KEY \r\n") + code + " " +
                     ErrorText(opened.exit_code) + "\r\n";
  if (opened.exit_code == 1) {
    text +=
        "NO COINCIDE CONTRASE\xD1"
        "A DEL CERTIFICADO (PFX) CON CONTRASE\xD1"
        "A ESPECIFICADA EN "
        "LINEA DE PARAMETROS DE LA INTERFACE\r\n";
  }
  return text + opened.out + "\r\n" + opened.err;
}

// The text from the first `begin` marker through the end of the first `end`
// marker, when the two lie more than 300 characters apart; "" otherwise.
std::string PemBlock(const std::string& pem, const std::string& begin, const std::string& end) {
  size_t from = pem.find(begin);
  size_t to = pem.find(end);
  if (from == std::string::npos || to == std::string::npos || to < from || to - from <= 300) {
    return "";
  }
  return pem.substr(from, to - from + end.size());
}

// The private-key block of a PEM text: the encrypted PKCS#8 block when the
// text holds one, else the unencrypted one (PemBlock's rule).
std::string KeyBlock(const std::string& pem) {
  if (pem.find("BEGIN ENCRYPTED PRIVATE KEY") != std::string::npos) {
    return PemBlock(pem, "-----BEGIN ENCRYPTED PRIVATE KEY-----",
                    "-----END ENCRYPTED PRIVATE KEY-----");
  }
  return PemBlock(pem, "-----BEGIN PRIVATE KEY-----", "-----END PRIVATE KEY-----");
}

// Text after the first `marker` up to the next '/' or the end of the line.
std::string Component(const std::string& line, const std::string& marker) {
  size_t pos = line.find(marker);
  if (pos == std::string::npos) return "";
  pos += marker.size();
  size_t end = line.find('/', pos);
  return line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

void Forget(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace

CertFiles CertFileNames(const Settings& s, const std::string& cuit) {
  std::string base = CertificateFilesBase(s, cuit);
  return CertFiles{base + ".crt", base + ".key", base + ".source"};
}

std::string SourceFromSubjectLine(const std::string& line) {
  std::string source;
  if (line.find("/C=") != std::string::npos) source += "C=ar, ";
  if (line.find("/O=") != std::string::npos) source += "O=" + Component(line, "/O=") + ", ";
  std::string common_name = Component(line, "/CN=");
  size_t cuit_pos = line.find("CUIT");
  std::string cuit;
  if (cuit_pos != std::string::npos && cuit_pos + 5 <= line.size()) {
    cuit = line.substr(cuit_pos + 5, 11);
  }
  return source + "SERIALNUMBER=CUIT " + cuit + ", CN=" + common_name;
}

std::string Pkcs12CommandLine(const Settings& s) {
  std::string line =
      "openssl pkcs12 -in " + s.params.certificate + " -out " + kTempPem + " -nodes ";
  if (s.params.certificate_password.empty()) return line + " -password pass: -passout pass: ";
  return line + " -password pass:**** -passout pass:****";
}

bool PrepareCertificateFiles(RunContext& run, const std::string& cuit) {
  Settings& s = run.s;
  const CertFiles files = CertFileNames(s, cuit);
  for (const std::string& old : {std::string(kTempPem), files.crt, files.key, files.source}) {
    run.env->DeleteFile(old);
  }
  const std::string command = Pkcs12CommandLine(s);
  if (s.debug) AppendLine(run.env, kCommandDump, command);

  Opened opened = OpenPkcs12(run.env, s.params.certificate, s.params.certificate_password);
  if (opened.exit_code != 0) {
    run.report.Warn(FailureText(opened), s.version);
    AppendLine(run.env, kCommandDump, command);
    return false;
  }
  auto fail = [&](const std::string& text) {
    run.report.Warn(text, s.version);
    return false;
  };
  std::string cert = PemBlock(CertificatePem(opened.contents.certificate.get()),
                              "-----BEGIN CERTIFICATE-----", "-----END CERTIFICATE-----");
  // The certificate is public: it is written at once, so a file without a
  // key leaves it behind like the preparation by hand does.
  if (cert.empty() || !run.env->WriteFile(files.crt, cert + "\r\n", kSecretMode)) {
    return fail("ERROR AL CREAR " + files.crt);
  }
  std::string key_pem = PrivateKeyPem(opened.contents.key.get(), s.params.certificate_password);
  std::string key = KeyBlock(key_pem);
  Forget(key_pem);
  if (key.empty()) return fail("ERROR AL CREAR " + files.key);
  std::string subject = SubjectOneLine(opened.contents.certificate.get());
  if (subject.empty()) {
    Forget(key);
    return fail("ERROR AL BUSCAR LINEA \"subject\" EN TEMPCRT.PEM");
  }

  // The key is written only once every piece is in hand, so a failure never
  // leaves a key behind.
  bool written = run.env->WriteFile(files.key, key + "\r\n", kSecretMode);
  Forget(key);
  if (!written) {
    run.env->DeleteFile(files.key);
    return fail("ERROR AL CREAR " + files.key);
  }
  if (s.debug) AppendLine(run.env, files.source, SourceFromSubjectLine("subject=" + subject));
  return true;
}

std::string WrongPasswordWarning() {
  Opened refused;
  refused.exit_code = 1;
  refused.err = kWrongPasswordDetail;
  return FailureText(refused);
}

}  // namespace vexorec
