// SPDX-License-Identifier: Apache-2.0
// QR images of waybills, as PNG bytes.
#ifndef AFIPSIM_QR_H_
#define AFIPSIM_QR_H_

#include <string>

namespace afipsim {

// A scannable QR code of text: PNG, 8-bit grey, 4 pixels per module and a
// quiet zone of 4 modules. Empty on failure.
std::string QrPng(const std::string& text);

}  // namespace afipsim

#endif  // AFIPSIM_QR_H_
