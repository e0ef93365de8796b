// SPDX-License-Identifier: Apache-2.0
// Text between the program's byte strings and the UTF-16 the Windows API
// takes (Windows only; defined in wide_text_win.cc).
#ifndef VEXOREC_BASE_WIDE_TEXT_H_
#define VEXOREC_BASE_WIDE_TEXT_H_

#include <string>

namespace vexorec {

// `text`, bytes in the Windows code page `code_page` (CP_UTF8, 1252,
// CP_ACP...), as UTF-16.
std::wstring WideFrom(unsigned code_page, const std::string& text);

// UTF-16 `text` as bytes of the Windows code page `code_page`, with the
// system's own best-fit mapping for characters the code page lacks.
std::string NarrowTo(unsigned code_page, const std::wstring& text);

// UTF-16 `text` as UTF-8 bytes.
std::string Utf8From(const std::wstring& text);

}  // namespace vexorec

#endif  // VEXOREC_BASE_WIDE_TEXT_H_
