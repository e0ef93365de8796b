// The QR image of a waybill: the Base64 text of an answer decoded into a JPG
// file of the output folder, named after the point of emission and the
// waybill number.
#ifndef VEXOREC_REC_QR_IMAGE_H_
#define VEXOREC_REC_QR_IMAGE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/env.h"

namespace vexorec {

// Decodes Base64 (standard alphabet). Characters outside the alphabet,
// padding included, are skipped; a trailing group of two or three
// characters gives one or two bytes, a single leftover character none.
std::string DecodeBase64Lenient(std::string_view text);

// The number a text counts as, written with at least `width` digits (zeros
// on the left): the run of digits the text starts with, without its leading
// zeros; no digits count as 0. A number wider than `width` is written whole
// rather than cut, so the name still names a file ("12345" for width 4).
std::string ZeroPadded(std::string_view text, size_t width);

// `out_folder` + "995_" + point of emission (4 digits) + "_" + waybill
// number (8 digits) + ".jpg".
std::string QrImageFile(const std::string& out_folder, std::string_view point_of_emission,
                        std::string_view waybill_number);

// Deletes `path` (a failure is ignored) and writes into it the decoded
// `qr_base64` followed by one byte 0x1A. A failed write is ignored too: the
// caller names the file in its result line whatever happened.
void WriteQrImage(Env* env, const std::string& path, std::string_view qr_base64);

}  // namespace vexorec

#endif  // VEXOREC_REC_QR_IMAGE_H_
