// SPDX-License-Identifier: Apache-2.0
#include "rec/operations.h"

#include "core/params.h"
#include "rec/recovery.h"
#include "rec/value_check.h"

namespace vexorec {

// The handlers, each in its operation's file: they read the operation's
// positions and call it.
Outcome GenerateCommand(RunContext& run);
Outcome AuthorizeCommand(RunContext& run);
Outcome DenyCommand(RunContext& run);
Outcome ReceiveCommand(RunContext& run);
Outcome CancelCommand(RunContext& run);
Outcome EmitCommand(RunContext& run);
Outcome TablesCommand(RunContext& run);
Outcome MeatTypesCommand(RunContext& run);
Outcome DomicilesCommand(RunContext& run);
Outcome LastEmittedCommand(RunContext& run);
Outcome QueryCommand(RunContext& run);
Outcome ReceiversCommand(RunContext& run);
Outcome IssuerListingCommand(RunContext& run);
Outcome ModifyTripCommand(RunContext& run);
Outcome ContingencyCommand(RunContext& run);
// The rows of this handler and of AuthorizerListingCommand leave `positions` null, so they name no
// position rules to be applied before the handler runs.
Outcome ReceiverListingCommand(RunContext& run);
Outcome AuthorizerListingCommand(RunContext& run);
Outcome StatesCommand(RunContext& run);
Outcome QueryAmountCommand(RunContext& run);
Outcome ProvincesCommand(RunContext& run);
// Its row is the one with `needs_login` false, so this handler can't count on an issuer CUIT
// having been found.
Outcome HealthCheckCommand(RunContext& run);

namespace {

using N = CsvNeeds;

// In the order a command text is matched against: "L" is part of the three
// listings' letters and selects the first.
constexpr Operation kOperations[] = {
    {"Gg", "generarRemito", "generarRemitoImporte", "", &kRecoverGeneration, N::kHeaderAndItems,
     GenerateCommand, nullptr, "generarRemitoRecNoCateg", "generarRemitoRecNoCategImporte"},
    {"Aa", "autorizarRemito", nullptr, "A", &kRecoverAuthorization, N::kNone, AuthorizeCommand,
     &kWaybillCodePosition},
    {"Dd", "autorizarRemito", nullptr, "D", &kRecoverDenial, N::kNone, DenyCommand,
     &kWaybillCodePosition},
    {"Rr", "registrarRecepcion", nullptr, "", &kRecoverReception, N::kNone, ReceiveCommand,
     &kReceptionPositions},
    {"Xx", "anularRemito", nullptr, "", &kRecoverCancellation, N::kNone, CancelCommand,
     &kWaybillCodePosition},
    {"Ee", "emitirRemito", nullptr, "", &kRecoverEmission, N::kNone, EmitCommand,
     &kWaybillCodePosition},
    {"Tt", "", nullptr, "", nullptr, N::kNone, TablesCommand},
    {"Nn", "consultarTiposCarne", nullptr, "", nullptr, N::kNone, MeatTypesCommand},
    {"Oo", "consultarCodigosDomicilio", nullptr, "", nullptr, N::kNone, DomicilesCommand,
     &kCuitPosition},
    {"Uu", "consultarUltimoRemitoEmitido", nullptr, "", nullptr, N::kNone, LastEmittedCommand,
     &kLastEmittedPositions},
    {"Cc", "consultarRemito", nullptr, "", nullptr, N::kNone, QueryCommand,
     &kOptionalWaybillCodePosition},
    {"Hh", "consultarReceptoresValidos", nullptr, "", nullptr, N::kNone, ReceiversCommand,
     &kCuitPosition},
    {"L1|l1", "consultarRemitosEmisor", nullptr, "", nullptr, N::kNone, IssuerListingCommand,
     &kIssuerListingPositions},
    {"Mm", "modificarViaje", nullptr, "", &kRecoverTripChange, N::kHeader, ModifyTripCommand,
     &kWaybillCodePosition},
    {"Ii", "informarContingencia", nullptr, "", &kRecoverContingency, N::kNone, ContingencyCommand,
     &kWaybillCodePosition},
    {"L2|l2", "consultarRemitosReceptor", nullptr, "", nullptr, N::kNone, ReceiverListingCommand},
    {"L3|l3", "consultarRemitosAutorizador", nullptr, "", nullptr, N::kNone,
     AuthorizerListingCommand},
    // Letters no row above holds, so that no command text selects another
    // row than before.
    {"Ss", "consultarEstadosRemito", nullptr, "", nullptr, N::kNone, StatesCommand,
     &kOptionalWaybillCodePosition},
    {"Vv", "consultarRemitoImporte", nullptr, "", nullptr, N::kNone, QueryAmountCommand,
     &kOptionalWaybillCodePosition},
    {"Pp", "consultarProvincias", nullptr, "", nullptr, N::kNone, ProvincesCommand},
    {.letters = "Ww",
     .service = "dummy",
     .action = "",
     .csv_needs = N::kNone,
     .handler = HealthCheckCommand,
     .needs_login = false},
};

// True when `service` is one of the up to four names a row can call: "generarRemitoImporte"
// belongs to the "Gg" row through `amount_service`. The match is exact, so "generarRemito" doesn't
// match a longer name that starts with it.
bool CallsService(const Operation& row, std::string_view service) {
  for (const char* name : {row.service, row.amount_service, row.unregistered_service,
                           row.unregistered_amount_service}) {
    // Most rows leave some of these names null, and comparing a string_view with a null pointer is
    // undefined, so the null test has to come first.
    if (name != nullptr && service == name) return true;
  }
  return false;
}

}  // namespace

// The span views the static table, so it and pointers to its rows stay valid for the whole run.
std::span<const Operation> AllOperations() { return kOperations; }

// A linear scan in which row order decides ties: "L" is found in "L1|l1", "L2|l2" and "L3|l3" and
// gives the first, while "2" is found in "L2|l2" alone. The result points into the table; the
// caller doesn't own it.
const Operation* FindOperation(std::string_view command) {
  for (const Operation& row : kOperations) {
    // The command must occur in the letters as one unbroken piece: "Pp" selects the provinces row,
    // "pP" selects none.
    if (IsPartOf(std::string(command), row.letters)) return &row;
  }
  return nullptr;
}

// Built from the table itself, so a new row shows up here without further work. "Gg" contributes
// "G" and "L1|l1" contributes "L1", with one space between rows.
std::string KnownCommands() {
  std::string known;
  for (const Operation& row : kOperations) {
    if (!known.empty()) known += ' ';
    // Digits pass the test, which is how "L1" keeps its 1; the '|' then stops the copy before the
    // lower-case spelling.
    for (const char* c = row.letters; *c != '\0' && *c != '|' && !(*c >= 'a' && *c <= 'z'); ++c) {
      known += *c;
    }
  }
  return known;
}

// Service and action together pick the row, since authorization and denial call the same service:
// "autorizarRemito" with "D" passes over the "Aa" row and returns the "Dd" row's recovery.
const Recovery* RecoveryOfCall(std::string_view service, std::string_view action) {
  for (const Operation& row : kOperations) {
    // Rows that only read have no recovery and are skipped before their names are compared.
    if (row.recovery == nullptr || !CallsService(row, service)) continue;
    // A row with an empty action takes whatever action the call carries, so "registrarRecepcion"
    // with "ACE" still finds the reception recovery.
    if (*row.action == '\0' || action == row.action) return row.recovery;
  }
  return nullptr;
}

}  // namespace vexorec
