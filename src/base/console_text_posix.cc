// SPDX-License-Identifier: Apache-2.0
// POSIX terminals take UTF-8: the bytes go out as they are.
#include "base/console_text.h"

namespace vexorec {

void ShowUtf8OnConsole() {}

void WriteUtf8(std::FILE* out, const std::string& text) { std::fputs(text.c_str(), out); }

}  // namespace vexorec
