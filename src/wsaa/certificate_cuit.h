// SPDX-License-Identifier: Apache-2.0
// The issuer's CUIT as the user's certificate states it.
#ifndef VEXOREC_WSAA_CERTIFICATE_CUIT_H_
#define VEXOREC_WSAA_CERTIFICATE_CUIT_H_

#include <string>

#include "base/env.h"

namespace vexorec {

// Opens the PKCS#12 file whose bytes are `pkcs12` with its password and
// returns the 11 digits of the subject's "serialNumber=CUIT nnnnnnnnnnn" of
// the user's certificate (the one bound to the key, else the first, also
// when the file holds no key); "" when the bytes cannot be decrypted with
// the password, hold no certificate, or the subject carries no CUIT. When
// `password_refused` is given it tells whether the file refused the
// password. Costs a key derivation of the file's iteration count.
std::string CuitFromCertificate(const std::string& pkcs12, const std::string& password,
                                bool* password_refused = nullptr);

// The CUIT an earlier run of this user read from the certificate file whose
// bytes are `pkcs12`, kept in the user's private folder under the name
// "cuit_" + the SHA-256 of the bytes in lower-case hex + ".txt", sealed
// (base/sealed_file.h); "" when none is kept: no private folder, no such
// file, one this user's runs did not write, or a content that is not 11
// digits. Opens nothing but that file, so a run that finds it learns its
// CUIT without a key derivation.
std::string KeptCertificateCuit(Env* env, const std::string& pkcs12);

// Keeps `cuit`, read from the certificate file whose bytes are `pkcs12`,
// for the later runs (KeptCertificateCuit); false when it could not be
// written (the runs then read it from the certificate again).
bool KeepCertificateCuit(Env* env, const std::string& pkcs12, const std::string& cuit);

// The 11 digits of a subject serial number "CUIT nnnnnnnnnnn"; "" otherwise.
std::string CuitFromSerialNumber(const std::string& serial_number);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_CERTIFICATE_CUIT_H_
