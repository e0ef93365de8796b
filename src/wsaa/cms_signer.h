// SPDX-License-Identifier: Apache-2.0
// Signs a text as CMS SignedData with a PEM certificate and private key.
#ifndef VEXOREC_WSAA_CMS_SIGNER_H_
#define VEXOREC_WSAA_CMS_SIGNER_H_

#include <string>

namespace vexorec {

// Signs `content` with the certificate and the private key of the two PEM
// files (an encrypted key is opened with `password`, an unencrypted one
// read as it is) and puts the DER of one CMS ContentInfo (signed-data,
// content attached, one SHA-1 signer, the signer's certificate, signed
// attributes) in *der. The signing happens in memory, so the caller sends
// exactly what was signed, whatever happens to files meanwhile. Every CMS
// call gets the flags word CMS_PARTIAL alone. Returns the stage reached:
//   1 success; 2 certificate file cannot be opened; 3 key file cannot be
//   opened; 4 no private key can be read from it (an encrypted key that
//   `password` does not open, any encrypted key when it is empty, included);
//   5 key and certificate do not match (or no certificate in its file);
//   7 signed-data cannot be created; 8 signer cannot be added; 9 content
//   cannot be digested and signed; 11 DER cannot be encoded.
// (6 and 10, the file to sign and the output file, belong to the caller,
// which reads and writes those files.) *der is empty unless 1 is returned.
// Never throws, shows nothing, never asks for a password.
int SignCms(const std::string& content, const std::string& cert_file, const std::string& key_file,
            const std::string& password, std::string* der);

// SignCms with the certificate and the key given as the PEM texts of their
// files, already read (Env::ReadOwnFile), so that what is signed with is
// what was judged. The same codes; 2 and 3 do not occur.
int SignCmsPem(const std::string& content, const std::string& cert_pem, const std::string& key_pem,
               const std::string& password, std::string* der);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_CMS_SIGNER_H_
