// SPDX-License-Identifier: Apache-2.0
#include "rec/qr_image.h"

#include "core/run_files.h"
#include "rec/answer_values.h"

namespace vexorec {

namespace {

// The run of digits `text` starts with, without leading zeros, padded with
// zeros on the left to `width`.
std::string LeadingDigitsPadded(std::string_view text, size_t width) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  std::string_view number = text.substr(0, digits);
  while (!number.empty() && number.front() == '0') number.remove_prefix(1);
  std::string out;
  if (number.size() < width) out.assign(width - number.size(), '0');
  out += number;
  return out;
}

}  // namespace

std::string WaybillQrImageFile(const Settings& s, std::string_view point_of_emission,
                               std::string_view waybill_number) {
  return QrImageFile(s, LeadingDigitsPadded(point_of_emission, 4),
                     LeadingDigitsPadded(waybill_number, 8));
}

void WriteQrImageFromBase64(Env* env, const std::string& path, std::string_view qr_base64) {
  env->DeleteFile(path);
  WriteQrImage(env, path, DecodeBase64(qr_base64));
}

}  // namespace vexorec
