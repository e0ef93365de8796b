// SPDX-License-Identifier: Apache-2.0
#include "rec/value_check.h"

#include "core/params.h"
#include "input/input_record.h"
#include "rec/position_check.h"
#include "rec/waybill_request.h"

namespace vexorec {

namespace {

using K = SchemaType::Kind;

// The schema's types of the fields a run fills.
constexpr SchemaType kCuit{K::kWhole, "UN CUIT DE 11 DIGITOS", 10000000000ULL, 99999999999ULL};
// Whole number types start at 0 or 1 and admit digits only, so a minus sign is refused by
// AllDigits before any range is compared.
constexpr SchemaType kShort{K::kWhole, "UN NUMERO DE 0 A 32767", 0, 32767};
constexpr SchemaType kInt{K::kWhole, "UN NUMERO DE 0 A 2147483647", 0, 2147483647ULL};
// The upper bound is the largest signed 64-bit value. It has 19 digits, so the digit limit in
// DigitsValue never turns away a number this range would admit.
constexpr SchemaType kLong{K::kWhole, "UN NUMERO DE HASTA 19 CIFRAS", 0, 9223372036854775807ULL};
constexpr SchemaType kPuntoEmision{K::kWhole, "UN NUMERO DE 1 A 99999", 1, 99999};
constexpr SchemaType kIdReq{K::kWhole, "UN NUMERO DE 1 A 999999999999999", 1, 999999999999999ULL};
constexpr SchemaType kTropa{K::kWhole, "UN NUMERO DE 1 A 9999999999", 1, 9999999999ULL};
// The bound of 999999 applies to the whole part alone. "999999.99" passes because its whole part
// equals the bound and it has two decimals.
constexpr SchemaType kQuantity{K::kDecimal, "UN NUMERO DE 0 A 999999.99 (PUNTO DECIMAL)", 0, 999999,
                               2};
// The bound itself excludes nothing here; the limit in practice is the 19 digits DigitsValue takes
// for the whole part. With -1 the number of decimals is not limited.
constexpr SchemaType kDecimal{K::kDecimal, "UN NUMERO (PUNTO DECIMAL)", 0, UINT64_MAX, -1};
constexpr SchemaType kDate{K::kDate, "UNA FECHA AAAAMMDD"};
// The 0, 0 and -1 only fill the members that come before `choices`. The first string is what
// messages show and the last is what values are compared with, so a new choice has to go into
// both.
constexpr SchemaType kTipoReceptor{K::kOneOf, "MI/EM", 0, 0, -1, "MI/EM"};
constexpr SchemaType kTipoMovimiento{K::kOneOf, "ENV/REP/RED/PLA", 0, 0, -1, "ENV/REP/RED/PLA"};
constexpr SchemaType kDocument{K::kWhole, "UN NUMERO DE 1 A 99999999998", 1, 99999999998ULL};
constexpr SchemaType kProvince{K::kWhole, "UN CODIGO DE PROVINCIA DE 0 A 98", 0, 98};
// For text, `max` is a length and `min` is not read.
constexpr SchemaType kText160{K::kText, "UN TEXTO DE HASTA 160 CARACTERES", 0, 160};
constexpr SchemaType kText60{K::kText, "UN TEXTO DE HASTA 60 CARACTERES", 0, 60};
constexpr SchemaType kText40{K::kText, "UN TEXTO DE HASTA 40 CARACTERES", 0, 40};
constexpr SchemaType kText30{K::kText, "UN TEXTO DE HASTA 30 CARACTERES", 0, 30};
constexpr SchemaType kText10{K::kText, "UN TEXTO DE HASTA 10 CARACTERES", 0, 10};
constexpr SchemaType kEstadoRecepcion{K::kOneOf, "ACE/ACP/NAC/PEN", 0, 0, -1, "ACE/ACP/NAC/PEN"};

// The spans defined further down point into these arrays, and each row points to a type above.
// Both must therefore keep static storage. Rows are checked in order and the first refusal ends
// the check, so their order decides which error is reported.
constexpr FieldRule kWaybillCodeRows[] = {{9, "CODIGO DE REMITO", &kLong, true}};
constexpr FieldRule kOptionalWaybillCodeRows[] = {{9, "CODIGO DE REMITO", &kLong, false}};
// Position numbers mean something only within one command: 11 is the receiver's category here, the
// point of emission in kLastEmittedRows and the end date in kIssuerListingRows.
constexpr FieldRule kReceptionRows[] = {{9, "CODIGO DE REMITO", &kLong, true},
                                        {10, "ESTADO DE RECEPCION", &kEstadoRecepcion, true},
                                        {11, "CATEGORIA DEL RECEPTOR", &kShort, true}};
constexpr FieldRule kLastEmittedRows[] = {{11, "PUNTO DE EMISION", &kPuntoEmision, true}};
constexpr FieldRule kIssuerListingRows[] = {{9, "PUNTO DE EMISION", &kPuntoEmision, true},
                                            {10, "FECHA DESDE", &kDate, true},
                                            {11, "FECHA HASTA", &kDate, true}};
constexpr FieldRule kCuitRows[] = {{9, "CUIT", &kCuit, true}};

// Field 14 has no row, so its content is not checked by this table. An optional row still refuses
// a value that is present and malformed; only an empty one passes.
constexpr FieldRule kGenerationHeaderRows[] = {
    {1, "CATEGORIA DEL EMISOR", &kShort, true},
    {2, "PUNTO DE EMISION", &kPuntoEmision, true},
    {3, "CUIT DEL TITULAR DE LA MERCADERIA", &kCuit, true},
    {4, "CUIT DEL DEPOSITARIO", &kCuit, false},
    {5, "TIPO DE RECEPTOR", &kTipoReceptor, false},
    {6, "CATEGORIA DEL RECEPTOR", &kShort, false},
    {7, "CUIT DEL RECEPTOR", &kCuit, false},
    {8, "CODIGO DE DOMICILIO DE ORIGEN", &kInt, false},
    {9, "CODIGO DE DOMICILIO DE DESTINO", &kInt, false},
    {10, "CUIT DEL TRANSPORTISTA", &kCuit, true},
    {11, "CUIT DEL CONDUCTOR", &kCuit, false},
    {12, "FECHA DE INICIO DEL VIAJE", &kDate, true},
    {13, "DISTANCIA EN KM", &kDecimal, true},
    {15, "ID REQ", &kIdReq, true},
    {16, "TIPO DE MOVIMIENTO", &kTipoMovimiento, true},
    {17, "IMPORTE", &kDecimal, false},
};
// The same without the receiver's CUIT and destination domicile code,
// which the request to a receiver outside the registry does not carry, and
// with the seven fields it carries instead (sent trimmed).
constexpr FieldRule kUnregisteredGenerationHeaderRows[] = {
    {1, "CATEGORIA DEL EMISOR", &kShort, true},
    {2, "PUNTO DE EMISION", &kPuntoEmision, true},
    {3, "CUIT DEL TITULAR DE LA MERCADERIA", &kCuit, true},
    {4, "CUIT DEL DEPOSITARIO", &kCuit, false},
    {5, "TIPO DE RECEPTOR", &kTipoReceptor, false},
    {6, "CATEGORIA DEL RECEPTOR", &kShort, false},
    {8, "CODIGO DE DOMICILIO DE ORIGEN", &kInt, false},
    {10, "CUIT DEL TRANSPORTISTA", &kCuit, true},
    {11, "CUIT DEL CONDUCTOR", &kCuit, false},
    {12, "FECHA DE INICIO DEL VIAJE", &kDate, true},
    {13, "DISTANCIA EN KM", &kDecimal, true},
    {15, "ID REQ", &kIdReq, true},
    {16, "TIPO DE MOVIMIENTO", &kTipoMovimiento, true},
    {17, "IMPORTE", &kDecimal, false},
    {18, "DOCUMENTO DEL RECEPTOR", &kDocument, true},
    {19, "NOMBRE DEL RECEPTOR", &kText160, true},
    {20, "CALLE DEL DESTINO", &kText40, true},
    {21, "NUMERO DEL DESTINO", &kText30, true},
    {22, "CODIGO POSTAL DEL DESTINO", &kText10, true},
    {23, "LOCALIDAD DEL DESTINO", &kText60, true},
    {24, "PROVINCIA DEL DESTINO", &kProvince, true},
};
// The trip an emission sends, as a generation does.
constexpr FieldRule kEmissionHeaderRows[] = {{10, "CUIT DEL TRANSPORTISTA", &kCuit, true},
                                             {11, "CUIT DEL CONDUCTOR", &kCuit, false},
                                             {12, "FECHA DE INICIO DEL VIAJE", &kDate, true},
                                             {13, "DISTANCIA EN KM", &kDecimal, true}};
// Only these two fields are checked for a trip change; a malformed date in field 12 or distance in
// field 13 does not stop it.
constexpr FieldRule kTripChangeHeaderRows[] = {{10, "CUIT DEL TRANSPORTISTA", &kCuit, true},
                                               {11, "CUIT DEL CONDUCTOR", &kCuit, false}};
// Field 1 of an item has no row, and the other three are optional, so an item with all of them
// empty passes.
constexpr FieldRule kItemRows[] = {{2, "TROPA", &kTropa, false},
                                   {3, "KILOS", &kQuantity, false},
                                   {4, "UNIDADES", &kQuantity, false}};

// The value of a run of digits without leading zeros; false when it does
// not fit 19 digits.
bool DigitsValue(std::string_view digits, uint64_t* value) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  // Leading zeros are gone by now, so padding does not count against the limit, and "000" has kept
  // one digit. The largest 19-digit number, 9999999999999999999, is below the 64-bit maximum of
  // 18446744073709551615, so the loop below cannot overflow.
  if (digits.size() > 19) return false;
  *value = 0;
  // Needs digits only, which the callers establish with AllDigits. "507" builds up as 5, 50, 507.
  for (char c : digits) *value = *value * 10 + static_cast<uint64_t>(c - '0');
  return true;
}

// `text` without the blanks XML Schema collapses around a number.
std::string_view WithoutXmlBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // Empty or all-blank text becomes an empty view, which both number checks refuse.
  if (first == std::string_view::npos) return {};
  // A non-blank character exists at this point, so the search from the end cannot fail. For " 5\t"
  // both searches give 1, and the length is 1 - 1 + 1 = 1.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool AdmitsWhole(const SchemaType& rule, std::string_view text) {
  uint64_t value = 0;
  // The order matters: DigitsValue subtracts '0' from each character without checking it, and
  // `value` means nothing until it returns true. "00005" gives 5, which lies within 1 to 99999.
  return AllDigits(text) && DigitsValue(text, &value) && value >= rule.min && value <= rule.max;
}

// digits[.digits], ".digits" or "digits.", as the schema's decimal is
// written without a sign.
bool AdmitsDecimal(const SchemaType& rule, std::string_view text) {
  // Without a point this is npos, and the substr below then takes the entire text as the whole
  // part.
  const size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Either side of the point may be missing, as in ".5" or "5.", but not both: "." and empty text
  // are refused.
  if (whole.empty() && fraction.empty()) return false;
  // Only the first point splits the text, so "12.5.1" leaves "5.1" as the fraction and is refused
  // here, as are signs and decimal commas.
  if ((!whole.empty() && !AllDigits(whole)) || (!fraction.empty() && !AllDigits(fraction))) {
    return false;
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  // Trailing zeros have been dropped, so with a limit of 2 "1500.500" counts one decimal and
  // passes, while "1.505" counts three and is refused. The test for a negative limit comes first
  // because -1 converted to size_t would be a huge number.
  if (rule.fraction_digits >= 0 && fraction.size() > static_cast<size_t>(rule.fraction_digits)) {
    return false;
  }
  if (whole.empty()) return true;
  uint64_t value = 0;
  // `min` is not read for decimals, and the fraction plays no part in the comparison with `max`.
  return DigitsValue(whole, &value) && value <= rule.max;
}

bool AdmitsDate(std::string_view text) {
  // The fixed length keeps every index used by `number` inside the text.
  if (text.size() != 8 || !AllDigits(text)) return false;
  auto number = [&](size_t from, size_t count) {
    int n = 0;
    for (size_t i = from; i < from + count; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  // "20260302" splits into 2026, 3 and 2.
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be in range before it is used as an index into kDays below. Year 0000 is
  // refused too.
  if (year == 0 || month < 1 || month > 12 || day < 1) return false;
  // Century years are leap only when divisible by 400: 2000 is, 1900 is not. For 20240229 the
  // limit is 28 + 1, so day 29 passes; for 20230229 it stays at 28.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Compares the text with each whole choice, case included, so neither "EN" nor "env" matches
// "ENV".
bool AdmitsOneOf(const SchemaType& rule, std::string_view text) {
  std::string_view choices = rule.choices;
  while (!choices.empty()) {
    const size_t bar = choices.find('/');
    if (text == choices.substr(0, bar)) return true;
    // The last choice has no '/' after it. Without this exit, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would not end.
    if (bar == std::string_view::npos) break;
    choices.remove_prefix(bar + 1);
  }
  return false;
}

// Gives for example "PUNTO DE EMISION: UN NUMERO DE 1 A 99999", the same wording for positions and
// for records, in the box and in the error line.
std::string Rule(const FieldRule& field) {
  return std::string(field.name) + ": " + field.rule->admits;
}

// The first field of `rules` that `record` does not admit, or nullptr.
const FieldRule* RefusedField(const InputRecord& record, std::span<const FieldRule> rules) {
  for (const FieldRule& field : rules) {
    const std::string& value = Field(record, field.number);
    // An empty value never reaches Admits, which would refuse it for numbers, dates and choices;
    // whether it passes depends on `required` alone. The pointer returned refers to the caller's
    // table, not to a local copy.
    if (IsEmptyText(value) ? field.required : !Admits(*field.rule, value)) return &field;
  }
  return nullptr;
}

}  // namespace

// The header's extern declarations give these constants external linkage; a const at namespace
// scope would otherwise be private to this source file.
const std::span<const FieldRule> kWaybillCodePosition = kWaybillCodeRows;
const std::span<const FieldRule> kOptionalWaybillCodePosition = kOptionalWaybillCodeRows;
const std::span<const FieldRule> kReceptionPositions = kReceptionRows;
const std::span<const FieldRule> kLastEmittedPositions = kLastEmittedRows;
const std::span<const FieldRule> kIssuerListingPositions = kIssuerListingRows;
const std::span<const FieldRule> kCuitPosition = kCuitRows;
const std::span<const FieldRule> kGenerationHeaderRules = kGenerationHeaderRows;
const std::span<const FieldRule> kUnregisteredGenerationHeaderRules =
    kUnregisteredGenerationHeaderRows;
const std::span<const FieldRule> kEmissionHeaderRules = kEmissionHeaderRows;
const std::span<const FieldRule> kTripChangeHeaderRules = kTripChangeHeaderRows;
const std::span<const FieldRule> kItemRules = kItemRows;

bool Admits(const SchemaType& rule, std::string_view value) {
  switch (rule.kind) {
    case K::kWhole:
      // Blanks are stripped for the two number kinds only. A date or a choice goes on as it came,
      // so " 20260302" is refused.
      return AdmitsWhole(rule, WithoutXmlBlanks(value));
    case K::kDecimal:
      return AdmitsDecimal(rule, WithoutXmlBlanks(value));
    case K::kDate:
      return AdmitsDate(value);
    case K::kOneOf:
      return AdmitsOneOf(rule, value);
    case K::kText:
      // The length is measured after trimming, so blanks at the ends do not use up the limit.
      return Trim(std::string(value)).size() <= rule.max;
  }
  // Reached only if `kind` holds none of the enumerators; such a rule admits nothing.
  return false;
}

bool CheckPositions(RunContext& run, std::span<const FieldRule> rules) {
  for (const FieldRule& position : rules) {
    // The value is trimmed here whatever its kind, while CheckRecords passes dates and choices on
    // untrimmed.
    const std::string value = Trim(Position(run.s, position.number));
    const bool refused = value.empty() ? position.required : !Admits(*position.rule, value);
    // Returning at the first refusal means one run reports one position, even when several are
    // wrong.
    if (refused) return RefusePosition(run, position.number, value, Rule(position));
  }
  return true;
}

bool CheckRecords(RunContext& run, const std::vector<InputRecord>& records,
                  std::span<const FieldRule> rules, const std::string& source,
                  const std::string& record_word) {
  for (size_t r = 0; r < records.size(); ++r) {
    const FieldRule* refused = RefusedField(records[r], rules);
    // A record with nothing refused moves on to the next; an empty list of records passes.
    if (refused == nullptr) continue;
    const std::string where = source + " " + record_word + " " + std::to_string(r + 1) + " CAMPO " +
                              std::to_string(refused->number);
    // The offending value is quoted in the box only. The error line below gives the place and the
    // rule.
    run.report.Warn("VALOR INVALIDO EN " + where + ": \"" + Field(records[r], refused->number) +
                        "\"\r\n" + Rule(*refused) + "\r\nNO SE ENVIA NADA A LA AFIP",
                    run.s.version);
    run.report.ErrorLine(where + " INVALIDO. " + Rule(*refused));
    return false;
  }
  return true;
}

InputNames InputNamesOf(const Settings& s) {
  // Only the exact text "CSV" selects the file names; any other source type is reported as a
  // table.
  if (s.params.source_type == "CSV") return {"VEXOCABE.CSV", "VEXOITEM.CSV", "LINEA"};
  return {"TABLA vexocabe", "TABLA vexoitem", "REGISTRO"};
}

bool CheckWaybillInput(RunContext& run, std::span<const FieldRule> header_rules, bool with_items) {
  const Settings& s = run.s;
  const InputNames names = InputNamesOf(s);
  // Only the first header is checked, wrapped in a list of one so that messages call it record 1.
  // With no header at all this step is skipped and does not refuse.
  if (!s.input.headers.empty() && !CheckRecords(run, {s.input.headers.front()}, header_rules,
                                                names.header_source, names.record_word)) {
    return false;
  }
  // Items are looked at only once the header has passed, so a run with errors in both reports the
  // header's.
  return !with_items ||
         CheckRecords(run, s.input.items, kItemRules, names.items_source, names.record_word);
}

}  // namespace vexorec
