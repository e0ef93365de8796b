// SPDX-License-Identifier: Apache-2.0
// ListReceiverWaybills and ListAuthorizerWaybills: the waybills addressed to
// the represented CUIT as receiver, and those that wait for (or had) its
// authorization as holder or depositary of the goods. Pages and lines as
// the issuer listing.
#include "core/output_files.h"
#include "core/params.h"
#include "rec/exchange.h"
#include "rec/listing.h"
#include "rec/operations.h"
#include "rec/position_check.h"

namespace vexorec {

namespace {

// Two listings for the represented CUIT, each built in the same order: the positions are checked,
// then RunListing gets a function that writes the request body for a given page number. A refused
// position returns an empty Outcome before any exchange takes place. CheckRange lets through
// either no range or two compact dates, and AppendRange relies on that. The two command functions
// at the end only map positions of the settings to arguments.
struct DateRange {
  std::string first, last;  // YYYYMMDD; both empty: no range
};

void AppendRange(RequestLines& body, const DateRange& range) {
  // Testing the first date is enough, because CheckRange has let through both dates or neither.
  // Without a range the whole element is left out.
  if (range.first.empty()) return;
  body.Line(9, "<rangoFechas>");
  body.Element(12, "fechaDesde", IsoDate(range.first));
  body.Element(12, "fechaHasta", IsoDate(range.last));
  body.Line(9, "</rangoFechas>");
}

// Two dates given, or none. `position` names the first of them.
std::optional<DateRange> CheckRange(RunContext& run, int position, const std::string& shown,
                                    const DateRange& range, const char* rule) {
  if (range.first.empty() && range.last.empty()) return range;
  // One date alone is neither of the two accepted forms, so it falls through to the refusal.
  if (IsCompactDate(range.first) && IsCompactDate(range.last)) return range;
  RefusePosition(run, position, shown, rule);
  return std::nullopt;
}

}  // namespace

Outcome ListReceiverWaybills(RunContext& run, const std::string& reception_state,
                             const std::string& first_date, const std::string& last_date,
                             const std::string& issuer_cuit) {
  const auto state = EnumeratedPosition(run, 9, reception_state, "ESTADO DE RECEPCION",
                                        {"ACE", "ACP", "NAC", "PEN"}, "PEN");
  if (!state) return {};
  // Two positions are checked as one and refused under position 10, so the text shown joins them:
  // 20240101 with no end date is shown as "20240101/".
  const auto range =
      CheckRange(run, 10, first_date + "/" + last_date, {Trim(first_date), Trim(last_date)},
                 "POSICIONES 10 Y 11: FECHA DESDE Y HASTA AAAAMMDD, AMBAS O NINGUNA");
  if (!range) return {};
  const std::string issuer = Trim(issuer_cuit);
  // The function refers to locals of this method. That holds because RunListing makes its calls
  // before it returns.
  return RunListing(run, "consultarRemitosReceptor", [&](long page) {
    RequestLines body;
    body.Element(9, "estadoRecepcion", *state);
    body.ElementUnlessEmpty(9, "cuitEmisor", issuer);
    AppendRange(body, *range);
    body.Element(9, "nroPagina", std::to_string(page));
    return body.text();
  });
}

Outcome ListAuthorizerWaybills(RunContext& run, const std::string& role,
                               const std::string& authorization_state, const std::string& dates,
                               const std::string& issuer_cuit) {
  const auto rol = EnumeratedPosition(run, 9, role, "ROL", {"TIT", "DEP"}, "TIT");
  if (!rol) return {};
  const auto state = EnumeratedPosition(run, 10, authorization_state, "ESTADO DE AUTORIZACION",
                                        {"PE", "AU", "RE"}, "PE");
  if (!state) return {};
  const std::string text = Trim(dates);
  // Without a dash, substr takes the whole text as the first date and the last stays empty, so a
  // single date is refused; "20240101-20240131" splits at index 8.
  const size_t dash = text.find('-');
  DateRange given{text.substr(0, dash), dash == std::string::npos ? "" : text.substr(dash + 1)};
  const auto range = CheckRange(run, 11, dates, given, "FECHAS: AAAAMMDD-AAAAMMDD O NINGUNA");
  if (!range) return {};
  const std::string issuer = Trim(issuer_cuit);
  return RunListing(run, "consultarRemitosAutorizador", [&](long page) {
    RequestLines body;
    body.Element(9, "rolAutorizador", *rol);
    body.Element(9, "estadoAutorizacion", *state);
    AppendRange(body, *range);
    // Here the issuer follows the range, while the receiver request has it before the range.
    body.ElementUnlessEmpty(9, "cuitEmisor", issuer);
    body.Element(9, "nroPagina", std::to_string(page));
    return body.text();
  });
}

Outcome ReceiverListingCommand(RunContext& run) {
  const Settings& s = run.s;
  return ListReceiverWaybills(run, Position(s, 9), Position(s, 10), Position(s, 11),
                              Position(s, 14));
}

Outcome AuthorizerListingCommand(RunContext& run) {
  const Settings& s = run.s;
  // Position 11 carries both dates here, since position 10 is taken by the state.
  return ListAuthorizerWaybills(run, Position(s, 9), Position(s, 10), Position(s, 11),
                                Position(s, 14));
}

}  // namespace vexorec
