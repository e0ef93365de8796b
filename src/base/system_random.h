// SPDX-License-Identifier: Apache-2.0
// Random bytes straight from the operating system's own generator, for
// keys that must not be guessable (the key that seals the files of the
// user's private folder).
#ifndef VEXOREC_BASE_SYSTEM_RANDOM_H_
#define VEXOREC_BASE_SYSTEM_RANDOM_H_

#include <cstddef>
#include <string>

namespace vexorec {

// Puts `size` bytes of the system's cryptographically secure generator in
// *out (getrandom on Linux, RtlGenRandom on Windows). False, with *out
// empty, when the system cannot give them.
bool SystemRandomBytes(size_t size, std::string* out);

}  // namespace vexorec

#endif  // VEXOREC_BASE_SYSTEM_RANDOM_H_
