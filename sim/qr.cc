// SPDX-License-Identifier: Apache-2.0
#include "qr.h"

#include <png.h>
#include <qrencode.h>

#include <vector>

namespace afipsim {

namespace {

// Renders text as a QR code and returns it as an in-memory PNG. QrPng scales libqrencode's module
// grid into a grey pixel buffer, then libpng writes it through AppendPng into the result string.
constexpr int kScale = 4;
constexpr int kMargin = 4;

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Without a flush function libpng would use its own, which takes the io pointer for a FILE.
void NoFlush(png_structp) {}

}  // namespace

std::string QrPng(const std::string& text) {
  QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (code == nullptr) return {};
  // A 21-module code gives (21 + 8) * 4 = 116 pixels a side.
  const int size = (code->width + 2 * kMargin) * kScale;
  std::vector<png_byte> pixels(static_cast<size_t>(size) * size, 0xff);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      // The lowest bit of a module byte says whether it is dark.
      if ((code->data[y * code->width + x] & 1) == 0) continue;
      for (int dy = 0; dy < kScale; ++dy) {
        int row = (y + kMargin) * kScale + dy;
        for (int dx = 0; dx < kScale; ++dx) {
          pixels[static_cast<size_t>(row) * size + (x + kMargin) * kScale + dx] = 0;
        }
      }
    }
  }
  QRcode_free(code);

  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // libpng reports errors by jumping back here, so this precedes the writing calls.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendPng, NoFlush);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_bytep> rows(static_cast<size_t>(size));
  // The rows point into pixels, which must stay unchanged until the image is written.
  for (int r = 0; r < size; ++r) rows[r] = &pixels[static_cast<size_t>(r) * size];
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace afipsim
