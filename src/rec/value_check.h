// SPDX-License-Identifier: Apache-2.0
// The values of the waybill input and of the parameter list checked before
// anything is sent, against what the service's schema admits for the field
// each one fills (afip/RemCarneService.xsd): dates YYYYMMDD, whole numbers
// in their ranges, decimals with a point, the enumerations. What only AFIP
// can judge (whether a CUIT is the holder's, whether a code exists) stays
// AFIP's. A refused value is told with a warning box (in every mode) and an
// error line naming where it is and what it admits; nothing is sent.
//
// The rules are tables: one row per field of the input records and one per
// position of a command (Operation::positions, rec/operations.h), so that a
// new field or command is a new row.
#ifndef VEXOREC_REC_VALUE_CHECK_H_
#define VEXOREC_REC_VALUE_CHECK_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"

namespace vexorec {

// What a service field admits.
struct SchemaType {
  enum class Kind {
    kWhole,    // digits only, from `min` to `max` (leading zeros allowed)
    kDecimal,  // digits with an optional decimal point, at most `max` and
               // `fraction_digits` significant decimals (-1: any)
    kDate,     // eight digits YYYYMMDD naming a calendar date
    kOneOf,    // exactly one of `choices`, separated by '/'
    kText,     // any text of at most `max` characters
  };
  Kind kind;
  // What it admits, in the messages: "UN NUMERO DE 1 A 99999".
  const char* admits;
  uint64_t min = 0;
  uint64_t max = 0;
  int fraction_digits = -1;
  const char* choices = "";
};

// True when `value` is what `rule` admits. Numbers may have blanks around
// them (the schema collapses them, and the requests trim several fields);
// dates and enumerations are taken exactly as they are sent.
bool Admits(const SchemaType& rule, std::string_view value);

// One field of an input record (1-based) or one position of the parameter
// list; an empty optional value is left out of the request, an empty
// required one is refused.
struct FieldRule {
  int number;
  const char* name;  // "FECHA DE INICIO DEL VIAJE"
  const SchemaType* rule;
  bool required;
};

// The positions of the parameter list each command reads.
extern const std::span<const FieldRule> kWaybillCodePosition;          // 9
extern const std::span<const FieldRule> kOptionalWaybillCodePosition;  // 9, may be empty
extern const std::span<const FieldRule> kReceptionPositions;           // 9, 10, 11
extern const std::span<const FieldRule> kLastEmittedPositions;         // 11
extern const std::span<const FieldRule> kIssuerListingPositions;       // 9, 10, 11
extern const std::span<const FieldRule> kCuitPosition;                 // 9

// The header fields a generation sends, and those an emission or a trip
// change send (the trip); the item fields.
extern const std::span<const FieldRule> kGenerationHeaderRules;
// A generation to a receiver outside AFIP's registry
// (input/unregistered_receiver.h): no receiver CUIT or destination
// domicile code, and the receiver's document, name and free address.
extern const std::span<const FieldRule> kUnregisteredGenerationHeaderRules;
extern const std::span<const FieldRule> kEmissionHeaderRules;
extern const std::span<const FieldRule> kTripChangeHeaderRules;
extern const std::span<const FieldRule> kItemRules;

// Checks the positions `rules` names; at the first refused one the box
// "POSICION <n> INVALIDA: \"<value>\"\r\n<name>: <admits>" and the line
// "POSICION <n> INVALIDA. <name>: <admits>" (RefusePosition). True when
// every position is admitted.
bool CheckPositions(RunContext& run, std::span<const FieldRule> rules);

// Checks the fields `rules` names in each record; at the first refused one
// the box "VALOR INVALIDO EN <source> <record_word> <r> CAMPO <f>:
// \"<value>\"\r\n<name>: <admits>\r\nNO SE ENVIA NADA A LA AFIP" and the
// line "<source> <record_word> <r> CAMPO <f> INVALIDO. <name>: <admits>",
// records and fields counted from 1. True when every field is admitted.
bool CheckRecords(RunContext& run, const std::vector<InputRecord>& records,
                  std::span<const FieldRule> rules, const std::string& source,
                  const std::string& record_word);

// The names the input's messages give a header and an item record's
// source: "VEXOCABE.CSV" / "VEXOITEM.CSV" and "LINEA" for the CSV files,
// "TABLA vexocabe" / "TABLA vexoitem" and "REGISTRO" for an SQL source.
struct InputNames {
  std::string header_source, items_source, record_word;
};
InputNames InputNamesOf(const Settings& s);

// The first header record against `header_rules` and, when `with_items`,
// every item record against kItemRules.
bool CheckWaybillInput(RunContext& run, std::span<const FieldRule> header_rules, bool with_items);

}  // namespace vexorec

#endif  // VEXOREC_REC_VALUE_CHECK_H_
