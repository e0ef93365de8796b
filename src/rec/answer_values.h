// SPDX-License-Identifier: Apache-2.0
// Values the waybill operations derive from inputs and answers: the
// numeric value of a text, zero-padded numbers, and the QR image carried in
// an answer as Base64.
#ifndef VEXOREC_REC_ANSWER_VALUES_H_
#define VEXOREC_REC_ANSWER_VALUES_H_

#include <string>
#include <string_view>

#include "base/env.h"

namespace vexorec {

// The number formed by the text's leading blanks, sign, digits and decimal
// point; 0 when there is none ("", "abc", "0,5" are 0; "150.50" is 150.5).
double NumericValue(std::string_view text);

// The numeric value of `text`, rounded to a whole number and written with
// at least `width` digits, zero-padded on the left. A number with more
// digits is written whole (never cut).
std::string ZeroPadded(std::string_view text, int width);

// Base64 decoding with the standard alphabet; characters outside it
// (padding, line breaks) are skipped.
std::string DecodeBase64(std::string_view text);

// Replaces `path` with the image bytes followed by one byte 0x1A. False when
// the file could not be written (the caller does not report it).
bool WriteQrImage(Env* env, const std::string& path, const std::string& image);

}  // namespace vexorec

#endif  // VEXOREC_REC_ANSWER_VALUES_H_
