#include "rec/qr_image.h"

#include "run/output_files.h"

namespace vexorec {

namespace {

// The 6-bit value of a Base64 character, or -1 outside the alphabet.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string DecodeBase64Lenient(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  unsigned bits = 0;
  int pending = 0;  // bits held in `bits`
  for (char c : text) {
    const int v = Base64Value(c);
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<unsigned>(v);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out += static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  return out;
}

std::string ZeroPadded(std::string_view text, size_t width) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  std::string_view number = text.substr(0, digits);
  while (!number.empty() && number.front() == '0') number.remove_prefix(1);
  std::string out;
  if (number.size() < width) out.assign(width - number.size(), '0');
  out += number;
  return out;
}

std::string QrImageFile(const std::string& out_folder, std::string_view point_of_emission,
                        std::string_view waybill_number) {
  return out_folder + "995_" + ZeroPadded(point_of_emission, 4) + "_" +
         ZeroPadded(waybill_number, 8) + ".jpg";
}

void WriteQrImage(Env* env, const std::string& path, std::string_view qr_base64) {
  env->DeleteFile(path);
  WriteWhole(env, path, DecodeBase64Lenient(qr_base64));
}

}  // namespace vexorec
