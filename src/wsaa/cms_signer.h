// SPDX-License-Identifier: Apache-2.0
// Signs a text as CMS SignedData with a PEM certificate and private key.
#ifndef VEXOREC_WSAA_CMS_SIGNER_H_
#define VEXOREC_WSAA_CMS_SIGNER_H_

#include <string>

namespace vexorec {

// How signing ended: signed, or the stage at which it stopped. The values
// are the numbers the signer's failure box shows (SignerFailureText).
enum class SignResult {
  kSigned = 1,
  kCertificateUnreadable = 2,  // the certificate file cannot be opened
  kKeyUnreadable = 3,          // the key file cannot be opened
  // No private key can be read from it (an encrypted key that the password
  // does not open, any encrypted key when it is empty, included).
  kNoPrivateKey = 4,
  kKeyMismatch = 5,        // key and certificate differ, or no certificate in its file
  kContentUnreadable = 6,  // the caller's file to sign
  kNoSignedData = 7,       // signed-data cannot be created
  kNoSigner = 8,           // the signer cannot be added
  kNotSigned = 9,          // the content cannot be digested and signed
  kOutputUnwritable = 10,  // the caller's output file
  kNoDer = 11,             // the DER cannot be encoded
};

// Signs `content` with the certificate and the private key of the two PEM
// files (an encrypted key is opened with `password`, an unencrypted one
// read as it is) and puts the DER of one CMS ContentInfo (signed-data,
// content attached, one SHA-1 signer, the signer's certificate, signed
// attributes) in *der. The signing happens in memory, so the caller sends
// exactly what was signed, whatever happens to files meanwhile. Every CMS
// call gets the flags word CMS_PARTIAL alone. kContentUnreadable and
// kOutputUnwritable belong to the caller, which reads and writes those
// files, and are never returned. *der is empty unless kSigned is returned.
// Never throws, shows nothing, never asks for a password.
SignResult SignCms(const std::string& content, const std::string& cert_file,
                   const std::string& key_file, const std::string& password, std::string* der);

// SignCms with the certificate and the key given as the PEM texts of their
// files, already read (Env::ReadOwnFile), so that what is signed with is
// what was judged. The same results; the two unreadable files do not occur.
SignResult SignCmsPem(const std::string& content, const std::string& cert_pem,
                      const std::string& key_pem, const std::string& password, std::string* der);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_CMS_SIGNER_H_
