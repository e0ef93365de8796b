// SPDX-License-Identifier: Apache-2.0
// The QR image of a waybill: the Base64 text of an answer decoded into a JPG
// file of the output folder, named after the point of emission and the
// waybill number.
#ifndef VEXOREC_REC_QR_IMAGE_H_
#define VEXOREC_REC_QR_IMAGE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/env.h"
#include "core/settings.h"

namespace vexorec {

// The QR image of a waybill read from a query's answer (QrImageFile):
// point of emission (4 digits) and waybill number (8 digits), each the run
// of digits its text starts with, without leading zeros, padded with zeros.
std::string WaybillQrImageFile(const Settings& s, std::string_view point_of_emission,
                               std::string_view waybill_number);

// Deletes `path` (a failure is ignored) and writes into it the decoded
// `qr_base64` followed by one byte 0x1A. A failed write is ignored too: the
// caller names the file in its result line whatever happened.
void WriteQrImageFromBase64(Env* env, const std::string& path, std::string_view qr_base64);

}  // namespace vexorec

#endif  // VEXOREC_REC_QR_IMAGE_H_
