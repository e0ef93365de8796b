// SPDX-License-Identifier: Apache-2.0
// The REC operations a run can perform, one row each in one table: the
// command letters of position 8 that select it, the service operation it
// calls, how the outcome of a call that changes something at AFIP is
// recovered when its answer is lost, what it reads before anything is sent,
// and its handler. A handler reads its own positions of the parameter list
// and everything else (issuer CUIT, server type, debug) from the run's
// context, leaves its outcome in the run's files and returns what happened.
// Adding an operation is one handler in its own file and one row here.
//
// The operations themselves take their positions as arguments, so that
// tests can call them directly.
#ifndef VEXOREC_REC_OPERATIONS_H_
#define VEXOREC_REC_OPERATIONS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"

namespace vexorec {

struct Recovery;   // rec/recovery.h
struct FieldRule;  // rec/value_check.h

// What an operation returns. The run reads nothing of it (the outcome is in
// the files); tests do. `evaluated` is false when the operation stopped
// before evaluating an answer (a refused position, no session, a fault or
// service errors, a lost answer AFIP could not confirm); otherwise `values`
// holds the operation's record, position 1 first (for most operations a
// success flag "T"/"F"), and is empty for the queries, the cancellation and
// undetermined answers.
struct Outcome {
  bool evaluated = false;
  std::vector<std::string> values;
};

// What an operation needs from a CSV source before it runs: the run
// reports a missing file before it connects.
enum class CsvNeeds { kNone, kHeader, kHeaderAndItems };

struct Operation {
  const char* letters;  // position 8 selects the row when it is a non-empty part of these
  const char* service;  // the service operation called ("generarRemito"; "" several)
  // A second service operation of the same row: generation with an amount.
  const char* amount_service = nullptr;
  const char* action;  // what the call asks of the waybill ("A" authorize, "D" deny), or ""
  // How a lost answer is recovered; nullptr for an operation that only reads.
  const Recovery* recovery = nullptr;
  CsvNeeds csv_needs;
  Outcome (*handler)(RunContext& run);
  // The positions of the parameter list checked before anything is done
  // (rec/value_check.h); nullptr when the handler checks its own.
  const std::span<const FieldRule>* positions = nullptr;
  // Generation to a receiver outside AFIP's registry: the service
  // operations without and with an amount, recovered as the row's own.
  const char* unregistered_service = nullptr;
  const char* unregistered_amount_service = nullptr;
  // False for an operation that carries no access ticket (the health
  // check): the run then neither checks the certificate nor finds the
  // issuer CUIT, and the operation logs in nowhere.
  bool needs_login = true;
};

// Every row of the table, in the order a command text is matched against.
std::span<const Operation> AllOperations();

// The row the command text (position 8, trimmed) selects: the first row
// whose letters it is a non-empty part of, or nullptr for none.
const Operation* FindOperation(std::string_view command);

// The commands the table knows, as the ERP writes them, in table order:
// "G A D R X E ..." (each row's letters before the first lower-case one or
// '|').
std::string KnownCommands();

// The recovery of a state-changing call of `service` asking `action`, or
// nullptr when no row changes something with that call.
const Recovery* RecoveryOfCall(std::string_view service, std::string_view action);

Outcome GenerateWaybill(RunContext& run);
Outcome EmitWaybill(RunContext& run, const std::string& waybill_code,
                    const std::vector<InputRecord>& headers);
// `action` is "A" (authorize) or "D" (deny).
Outcome AuthorizeWaybill(RunContext& run, const std::string& action,
                         const std::string& waybill_code);
Outcome RegisterReception(RunContext& run, const std::string& reception_state,
                          const std::string& waybill_code, const std::string& receiver_category);
Outcome CancelWaybill(RunContext& run, const std::string& waybill_code);
// By `waybill_code`; when it is empty, by `request_id` (the idReq the
// waybill was generated with), which must be a number.
Outcome QueryWaybill(RunContext& run, const std::string& waybill_code,
                     const std::string& request_id = "");
Outcome QueryLastEmitted(RunContext& run, const std::string& unused_type,
                         const std::string& point_of_emission);
Outcome ListIssuerWaybills(RunContext& run, const std::string& point_of_emission,
                           const std::string& blank, const std::string& first_date,
                           const std::string& last_date);
// The trip fields come from the first header record (none: empty fields).
Outcome ModifyTrip(RunContext& run, const std::string& waybill_code,
                   const std::vector<InputRecord>& headers);
// `contingency_type` must be a number; the observation comes from the file
// vexocont.txt of the input folder.
Outcome ReportContingency(RunContext& run, const std::string& waybill_code,
                          const std::string& contingency_type);
// Reception state ACE, ACP, NAC or PEN (empty: PEN); dates YYYYMMDD, both
// or none; an optional issuer CUIT filter.
Outcome ListReceiverWaybills(RunContext& run, const std::string& reception_state,
                             const std::string& first_date, const std::string& last_date,
                             const std::string& issuer_cuit);
// Role TIT or DEP (empty: TIT), authorization state PE, AU or RE (empty: PE),
// dates "YYYYMMDD-YYYYMMDD" or empty, an optional issuer CUIT filter.
Outcome ListAuthorizerWaybills(RunContext& run, const std::string& role,
                               const std::string& authorization_state, const std::string& dates,
                               const std::string& issuer_cuit);
Outcome DumpReferenceTables(RunContext& run);
Outcome QueryMeatTypes(RunContext& run, const std::string& meat_group);
Outcome QueryDomiciles(RunContext& run, const std::string& domicile_cuit);
Outcome QueryReceivers(RunContext& run, const std::string& receiver_cuit);
// The waybill's history of states, by `waybill_code` or, when it is empty,
// by `request_id` (a number): one result line per state.
Outcome QueryWaybillStates(RunContext& run, const std::string& waybill_code,
                           const std::string& request_id = "");
// QueryWaybill's line and image with the declared amount as a 15th field.
Outcome QueryWaybillWithAmount(RunContext& run, const std::string& waybill_code,
                               const std::string& request_id = "");
// The provinces table to vexorec_provincias.csv of the output folder.
Outcome QueryProvinces(RunContext& run);
// The service's health check: one result line with the states of the
// application, authentication and database servers; no access ticket.
Outcome CheckService(RunContext& run);

}  // namespace vexorec

#endif  // VEXOREC_REC_OPERATIONS_H_
