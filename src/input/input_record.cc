// SPDX-License-Identifier: Apache-2.0
#include "input/input_record.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/codepage.h"
#include "core/output_files.h"
#include "core/params.h"

namespace vexorec {

namespace {

// Normalises texts that come from or go to a database and screens records for bytes that cannot be
// sent. WholeNumberText first tries RoundPlainDecimal, which works on the digits themselves, and
// turns to floating point only for other forms. The charset conversions both pass through UTF-8.
// RefuseUnsendable and HoldsUnsendable share one search, the first reporting what it finds and the
// second only answering.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Rounds a plain decimal text ([+-]digits[.digits], at least one digit) half
// away from zero, digit by digit, so that wide numbers keep every digit.
// False when the text is not of that form.
bool RoundPlainDecimal(const std::string& text, std::string* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string whole;
  while (i < text.size() && IsDigit(text[i])) whole += text[i++];
  bool round_up = false;
  bool any_fraction_digit = false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    // Only the first fraction digit decides: "1234.49" sees '4' and stays 1234, "1234.5" goes up.
    // The sign is kept apart, so rounding up the magnitude moves away from zero.
    if (i < text.size() && IsDigit(text[i])) round_up = text[i] >= '5';
    while (i < text.size() && IsDigit(text[i])) {
      ++i;
      any_fraction_digit = true;
    }
  }
  // Leftover characters, such as an exponent, fail here, as do a lone sign and a lone point; "5."
  // and ".5" both pass.
  if (i != text.size() || (whole.empty() && !any_fraction_digit)) return false;
  if (whole.empty()) whole = "0";
  if (round_up) {
    // Carries through trailing nines: "1299" becomes "1300", while "999" turns into "000" with k
    // at 0 and needs a new leading 1.
    size_t k = whole.size();
    while (k > 0 && whole[k - 1] == '9') whole[--k] = '0';
    if (k == 0) {
      whole.insert(whole.begin(), '1');
    } else {
      ++whole[k - 1];
    }
  }
  // Zeros are stripped after rounding, and the sign is dropped if only "0" remains, so "-0.4"
  // gives "0".
  size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);
  *out = (negative && whole != "0") ? "-" + whole : whole;
  return true;
}

}  // namespace

std::string WholeNumberText(const std::string& driver_text) {
  std::string text = Trim(driver_text);
  std::string out;
  if (RoundPlainDecimal(text, &out)) return out;
  // Scientific notation (some drivers write wide floating values so).
  const char* begin = text.c_str();
  char* end = nullptr;
  double value = std::strtod(begin, &end);
  // The empty text needs its own test because strtod stops at its start, which is also its end.
  // Overflow such as "1e999", and "inf" or "nan", are not finite and come back as text.
  if (text.empty() || end != begin + text.size() || !std::isfinite(value)) return text;
  // The largest double has 309 digits before the point, so the sign and terminator fit too.
  char buf[400];
  // Rounding first keeps halves going away from zero; "%.0f" alone would normally turn 2.5 into 2.
  std::snprintf(buf, sizeof buf, "%.0f", std::round(value));
  out = buf;
  // A small negative such as "-4e-1" rounds to negative zero, which prints as "-0".
  return out == "-0" ? "0" : out;
}

std::string FromDatabaseText(const std::string& text, const char* db_charset, const Settings& s) {
  if (!db_charset) return text;
  return FromUtf8(ToUtf8(text, db_charset), RunCharset(s));
}

std::string ToDatabaseText(const std::string& text, const char* db_charset, const Settings& s) {
  if (!db_charset) return text;
  return FromUtf8(ToUtf8(text, RunCharset(s)), db_charset);
}

bool IsUnsendableByte(unsigned char byte) {
  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

namespace {

// Record and field index (0-based) of the first unsendable byte; false when
// there is none.
bool FindUnsendable(const std::vector<InputRecord>& records, size_t* record, size_t* field,
                    unsigned char* byte) {
  for (size_t r = 0; r < records.size(); ++r) {
    for (size_t f = 0; f < records[r].size(); ++f) {
      for (char c : records[r][f]) {
        if (!IsUnsendableByte(static_cast<unsigned char>(c))) continue;
        *record = r;
        *field = f;
        *byte = static_cast<unsigned char>(c);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool RefuseUnsendable(RunContext& run, const std::vector<InputRecord>& records,
                      const std::string& source, const std::string& record_word) {
  size_t record = 0, field = 0;
  unsigned char byte = 0;
  // The search leaves record and field untouched when it finds nothing, so they are read only past
  // this point.
  if (!FindUnsendable(records, &record, &field, &byte)) return true;
  const std::string where = source + " " + record_word + " " + std::to_string(record + 1) +
                            " CAMPO " + std::to_string(field + 1);
  run.report.Warn("CARACTER DE CONTROL NO VALIDO (CODIGO " + std::to_string(byte) + ") EN " +
                      where + "\r\nNO SE ENVIA NADA A LA AFIP",
                  run.s.version);
  run.report.ErrorLine("CARACTER DE CONTROL NO VALIDO EN " + where);
  return false;
}

bool HoldsUnsendable(const std::vector<InputRecord>& records) {
  size_t record = 0, field = 0;
  unsigned char byte = 0;
  return FindUnsendable(records, &record, &field, &byte);
}

std::string FieldListing(const std::string& first_line, const InputRecord& record) {
  std::string listing = first_line;
  for (size_t i = 0; i < record.size(); ++i) {
    char pos[24];
    std::snprintf(pos, sizeof pos, "%02zu", i + 1);
    listing += std::string(pos) + " -> " + record[i] + "\r\n";
  }
  return listing;
}

}  // namespace vexorec
