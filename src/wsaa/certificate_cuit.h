// SPDX-License-Identifier: Apache-2.0
// The issuer's CUIT as the user's certificate states it.
#ifndef VEXOREC_WSAA_CERTIFICATE_CUIT_H_
#define VEXOREC_WSAA_CERTIFICATE_CUIT_H_

#include <string>

#include "base/env.h"

namespace vexorec {

// Opens the PKCS#12 file with its password and returns the 11 digits of the
// subject's "serialNumber=CUIT nnnnnnnnnnn" of the user's certificate (the
// one bound to the key, else the first, also when the file holds no key);
// "" when the file cannot be read or decrypted with the password, holds no
// certificate, or the subject carries no CUIT. When `password_refused` is given it tells whether
// the file refused the password.
std::string CuitFromCertificate(Env* env, const std::string& pkcs12_path,
                                const std::string& password, bool* password_refused = nullptr);

// The 11 digits of a subject serial number "CUIT nnnnnnnnnnn"; "" otherwise.
std::string CuitFromSerialNumber(const std::string& serial_number);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_CERTIFICATE_CUIT_H_
