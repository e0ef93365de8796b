// Signs a file as CMS SignedData with a PEM certificate and private key.
#ifndef VEXOREC_WSAA_CMS_SIGNER_H_
#define VEXOREC_WSAA_CMS_SIGNER_H_

#include <string>

namespace vexorec {

// Signs the whole content of `in_file` with the certificate and the
// unencrypted private key of the two PEM files and writes the DER of one
// CMS ContentInfo (signed-data, content attached, one SHA-1 signer, the
// signer's certificate, signed attributes) to `out_file`. Every CMS call
// gets the flags word CMS_PARTIAL alone. Returns the stage reached:
//   1 success; 2 certificate file cannot be opened; 3 key file cannot be
//   opened; 4 no private key can be read from it (an encrypted key included);
//   5 key and certificate do not match (or no certificate in its file);
//   6 file to sign cannot be opened; 7 signed-data cannot be created;
//   8 signer cannot be added; 9 content cannot be digested and signed;
//   10 output file cannot be created; 11 DER cannot be written.
// Never throws, shows nothing, never asks for a password.
int SignFileCms(const std::string& in_file, const std::string& cert_file,
                const std::string& key_file, const std::string& out_file);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_CMS_SIGNER_H_
