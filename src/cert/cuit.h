// SPDX-License-Identifier: Apache-2.0
// The CUIT, Argentina's tax identification number, as AFIP checks it.
#ifndef VEXOREC_CERT_CUIT_H_
#define VEXOREC_CERT_CUIT_H_

#include <string>

namespace vexorec {

// True when `cuit` is 11 digits whose last is the check digit of the first
// ten (weights 5 4 3 2 7 6 5 4 3 2, modulo 11; a remainder that would need
// the digit 10 makes no valid CUIT).
bool IsValidCuit(const std::string& cuit);

}  // namespace vexorec

#endif  // VEXOREC_CERT_CUIT_H_
