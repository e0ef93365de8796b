// SPDX-License-Identifier: Apache-2.0
// The texts of DOS error numbers (Env::LastFileError, DosErrorFromErrno),
// as the program's boxes and error lines show them.
#ifndef VEXOREC_BASE_DOS_ERROR_H_
#define VEXOREC_BASE_DOS_ERROR_H_

#include <string>

namespace vexorec {

// Upper-case English text of a DOS error number; "ERROR INDETERMINADO" for a
// number outside the list.
std::string ErrorText(int number);

// "ERROR " + the number right-aligned in 4 characters + " " + ErrorText.
std::string ErrorPrefix(int number);

}  // namespace vexorec

#endif  // VEXOREC_BASE_DOS_ERROR_H_
