// SPDX-License-Identifier: Apache-2.0
// The keyed lookups (meat types of a group, domicile codes of a CUIT, valid
// receiver check): what they share beyond the operations themselves.
#ifndef VEXOREC_REC_LOOKUPS_H_
#define VEXOREC_REC_LOOKUPS_H_

#include <string>

namespace vexorec {

// The lookup key as it goes into an output file name: leading and trailing
// blanks removed, and every character that could make the name leave the
// output folder or name another file than the one shown (slash, backslash,
// NUL and the other control characters) replaced by "_". As the key is
// always the middle of one name ("vexorec_tiposcarne_" + key + ".csv"),
// without a separator it can never form a ".." component of its own.
std::string KeyForFileName(const std::string& key);

}  // namespace vexorec

#endif  // VEXOREC_REC_LOOKUPS_H_
