// SPDX-License-Identifier: Apache-2.0
// Certificate preparation: the PEM certificate and private-key files that
// signing needs, cut from the user's PKCS#12 file.
#ifndef VEXOREC_WSAA_CERT_FILES_H_
#define VEXOREC_WSAA_CERT_FILES_H_

#include <string>

#include "core/settings.h"

namespace vexorec {

// The derived files of one issuer and mode: CertificateFilesBase (input
// folder + CUIT + "_prod" for server type "P", else "_test") + ".crt",
// ".key" and ".source".
struct CertFiles {
  std::string crt;
  std::string key;
  std::string source;
};
CertFiles CertFileNames(const Settings& s, const std::string& cuit);

// The subject text for WSAA distinguished names built from a line
// "subject=/C=AR/O=Org/CN=alias/serialNumber=CUIT 20000000001":
// "C=ar, O=Org, SERIALNUMBER=CUIT 20000000001, CN=alias". The country part
// is always "C=ar, " when there is one; missing parts are left out, except
// the serial-number and common-name parts, which stay with empty values.
std::string SourceFromSubjectLine(const std::string& line);

// The `openssl pkcs12` command line that prepares the same files by hand,
// with "****" in place of a password: it goes to "comando2.bat".
std::string Pkcs12CommandLine(const Settings& s);

// Opens certificate with certificate_password and writes the certificate
// block and the PKCS#8 private-key block, each followed by CR LF, with mode
// 0600. The key block is encrypted with certificate_password (AES-256,
// "ENCRYPTED PRIVATE KEY") and, with an empty password, unencrypted, so the
// key never lies on disk in the clear behind a password. In debug mode,
// writes the certificate's subject (SourceFromSubjectLine) to the ".source" file. Earlier derived
// files (and a "tempcrt.pem" left by older versions) are deleted first. On failure shows its
// warning (a wrong password gets its own explanation), appends the command line to "comando2.bat"
// where a command would have failed, leaves no private-key file and returns false. The certificate
// file is written as soon as the certificate is read, so a PKCS#12 file without a key leaves it and
// fails naming the key file.
bool PrepareCertificateFiles(RunContext& run, const std::string& cuit);

// The warning PrepareCertificateFiles shows when the PKCS#12 file refuses the
// password.
std::string WrongPasswordWarning();

// The error line of a certificate file that refuses the password of the
// run (position 7): "CONTRASE\xD1A INCORRECTA PARA EL CERTIFICADO <file>
// (POSICION 7)". PrepareCertificateFiles leaves it in s.login_failure.
std::string WrongPasswordLine(const Settings& s);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_CERT_FILES_H_
