// SPDX-License-Identifier: Apache-2.0
// How much work opening a password-protected file asks for: the iteration
// counts of its password-based MAC and ciphers, read from the file's
// structure without deriving any key, so that a file asking for hours of
// key derivation is refused before any of it is done.
#ifndef VEXOREC_CERT_ITERATION_COUNT_H_
#define VEXOREC_CERT_ITERATION_COUNT_H_

#include <cstdint>
#include <string>

namespace vexorec {

// The most iterations vexorec-cert spends on one key derivation (some
// seconds). Current tools write from 2048 (OpenSSL) to a few hundred
// thousand.
inline constexpr uint64_t kMaxIterations = 10000000;

// The largest iteration count among the MAC and the password-based ciphers
// of PKCS#12 bytes; 0 when they are not PKCS#12. Keys stored inside an
// encrypted part are counted when `password` opens that part (the empty
// password tried as no password too); a part is opened only when no count
// seen outside the encrypted parts exceeds `limit`, so the call itself
// never derives a key with more than `limit` iterations. A count too
// large to hold reads as UINT64_MAX; scrypt counts N * r * p.
uint64_t Pkcs12Iterations(const std::string& der, const std::string& password, uint64_t limit);

// The iteration count of the first encrypted PKCS#8 key of a PEM text; 0
// when it holds none (a plain key, or one in the traditional encrypted
// form, which derives its key with one round).
uint64_t KeyIterations(const std::string& pem);

}  // namespace vexorec

#endif  // VEXOREC_CERT_ITERATION_COUNT_H_
