// SPDX-License-Identifier: Apache-2.0
// The waybill input record: a header record of 17 texts and item records of
// 4 texts, whatever source they come from, and the text rules shared by the
// two readers (the emptiness rule, the whole-number text of a database
// number, the field listing shown in debug and count-failure boxes).
#ifndef VEXOREC_INPUT_INPUT_RECORD_H_
#define VEXOREC_INPUT_INPUT_RECORD_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/settings.h"

namespace vexorec {

// Number of texts of an accepted header record and of an item record.
constexpr size_t kHeaderFields = 17;
constexpr size_t kItemFields = 4;

// The text of a database number as a whole number, rounded half away from
// zero ("1234.5" -> "1235", "-0.4" -> "0", "0" -> "0", "1e3" -> "1000"), with
// no blanks and no leading zeros. The number is given as the driver's text.
//
// A number that needs more characters than its field keeps all its digits:
// the record carries the value the database holds, and the service judges
// it (a fixed-width rendering would send a mutilated value instead). A text
// that is not a number is returned without surrounding blanks, so nothing
// the database holds is silently replaced.
std::string WholeNumberText(const std::string& driver_text);

// The field listing: `first_line`, then one line per field, its position
// as two digits with a leading zero (more when there are 100 or more
// fields), " -> " and the field text; every line ends with CR LF.
std::string FieldListing(const std::string& first_line, const InputRecord& record);

// True for a byte of the run's code page that XML 1.0 cannot carry in any
// form: the control characters below 0x20 other than TAB, LF and CR. A
// request holding one is not XML, and the service answers it with a fault.
bool IsUnsendableByte(unsigned char byte);

// Refuses records that hold an unsendable byte: for the first one found
// (record by record, field by field), a warning box (every mode) and an
// error line naming `source` (the file or table), the record's number as
// `record_word` ("LINEA", "REGISTRO") and the field, both counted from 1.
// True when every field can be sent.
bool RefuseUnsendable(RunContext& run, const std::vector<InputRecord>& records,
                      const std::string& source, const std::string& record_word);

// True when some field of the records holds an unsendable byte.
bool HoldsUnsendable(const std::vector<InputRecord>& records);

// The iconv name of the run's code page ("CP437", "CP850").
inline const char* RunCharset(const Settings& s) {
  return s.codepage == CodePage::k850 ? "CP850" : "CP437";
}

// A text from a database connection in the run's code page, and back; both
// leave the bytes as they are when the connection's charset is unknown
// (nullptr).
std::string FromDatabaseText(const std::string& text, const char* db_charset, const Settings& s);
std::string ToDatabaseText(const std::string& text, const char* db_charset, const Settings& s);

}  // namespace vexorec

#endif  // VEXOREC_INPUT_INPUT_RECORD_H_
