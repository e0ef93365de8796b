// SPDX-License-Identifier: Apache-2.0
// ListIssuerWaybills: the issuer's waybills of a point of emission and a range of
// dates, one result line per waybill, page after page while the service
// says there are more.
#include "rec/listing.h"
#include "core/params.h"

#include <array>
#include <functional>

#include "core/output_files.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"

namespace vexorec {

namespace {

// The fields of a listing record in the answer's order. A waybill without a
// number (not yet emitted) comes without NROREMITO, and IDREQ and FECHAOPER
// are optional too, so the fields are taken by name.
constexpr const char* kRecordFields[] = {"CUITEMISOR",      "CODREMITO", "PUNTOEMISION",
                                         "TIPOCOMPROBANTE", "NROREMITO", "IDREQ",
                                         "ESTADOACTUAL",    "FECHAOPER"};
constexpr size_t kRecordPairs = std::size(kRecordFields);

// The slot of a record field, or kRecordPairs for any other name.
size_t FieldSlot(const std::string& name) {
  for (size_t k = 0; k < kRecordPairs; ++k) {
    if (name == kRecordFields[k]) return k;
  }
  return kRecordPairs;
}

std::string ListingBody(const std::string& point_of_emission, const std::string& state,
                        const std::string& first_date, const std::string& last_date, long page) {
  RequestLines body;
  body.Line(9, "<rangoFechas>");
  body.Element(12, "fechaDesde", IsoDate(first_date));
  body.Element(12, "fechaHasta", IsoDate(last_date));
  body.Line(9, "</rangoFechas>");
  body.Element(9, "puntoEmision", point_of_emission);
  body.Line(9, "<tipoComprobante>995</tipoComprobante>");
  // The dispatcher passes a blank; a real filter goes where the service
  // expects it, between the voucher type and the page.
  body.ElementUnlessEmpty(9, "estado", state);
  body.Element(9, "nroPagina", std::to_string(page));
  return body.text();
}

}  // namespace

std::string ListingLines(const ResponsePairs& pairs, const std::string& more,
                         const std::string& page_number) {
  std::string lines;
  const size_t start = FindExact(pairs, "REMITOSCONSULTA");
  if (start == std::string::npos) return lines;
  static const std::string kNone;
  for (size_t i = start + 1; i < pairs.size(); ++i) {
    if (pairs[i].first != "CUITEMISOR") continue;
    // The record runs from its CUITEMISOR over the record fields that follow,
    // each once, up to the next record or the end of the list.
    std::array<const std::string*, kRecordPairs> r;
    r.fill(&kNone);
    r[0] = &pairs[i].second;
    for (size_t j = i + 1; j < pairs.size(); ++j) {
      const size_t slot = FieldSlot(pairs[j].first);
      if (slot == 0 || slot == kRecordPairs || r[slot] != &kNone) break;
      r[slot] = &pairs[j].second;
    }
    for (size_t k : {0, 1, 3, 2, 4, 6, 5, 7}) (lines += FieldValue(*r[k])) += ',';
    lines += FieldValue(more);
    lines += ',';
    lines += FieldValue(page_number);
    lines += "\r\n";
  }
  return lines;
}

long NextListingPage(const std::string& more, const std::string& page_number, long requested) {
  if (more != "S") return 0;
  long base = 0;
  size_t digits = 0;
  for (; digits < page_number.size() && page_number[digits] >= '0' && page_number[digits] <= '9';
       ++digits) {
    if (base > kLastListingPage) break;  // already too far; stop before overflowing
    base = base * 10 + (page_number[digits] - '0');
  }
  if (digits == 0) base = requested;
  const long next = base + 1;
  if (next <= requested || next > kLastListingPage) return 0;
  return next;
}

Outcome RunListing(RunContext& run, const std::string& operation,
                   const std::function<std::string(long page)>& body) {
  // Each page is a whole exchange of its own (session set-up, call, the
  // same exchange files, replaced page after page).
  for (long page = 1; page != 0;) {
    RecExchange rec(run, operation);
    if (!rec.Run(body(page))) {
      // Only the first page's failure is the listing's result; later pages
      // end the listing with the lines written so far.
      return page == 1 ? Outcome{} : Outcome{true, {}};
    }
    bool answered = false;
    LookupByName(rec.pairs(), "CONSULTARREMITOSRETURN", &answered);
    if (!answered) {
      if (!run.s.params.silent) {
        run.report.Inform("ERROR INDETERMINADO... REVISAR XML RESPUESTA", run.s.version);
      }
      break;
    }
    const std::string more = LookupByName(rec.pairs(), "HAYMAS");
    const std::string page_number = LookupByName(rec.pairs(), "NROPAGINA");
    // One append for the whole page: the same bytes as a AppendLine per line.
    const std::string lines = ListingLines(rec.pairs(), more, page_number);
    if (!lines.empty()) run.report.ResultLines(lines);
    page = NextListingPage(more, page_number, page);
  }
  return {true, {}};
}

Outcome ListIssuerWaybills(RunContext& run, const std::string& point_of_emission,
                           const std::string& state, const std::string& first_date,
                           const std::string& last_date) {
  return RunListing(run, "consultarRemitosEmisor", [&](long page) {
    return ListingBody(point_of_emission, state, first_date, last_date, page);
  });
}

Outcome IssuerListingCommand(RunContext& run) {
  const Settings& s = run.s;
  return ListIssuerWaybills(run, Position(s, 9), " ", Position(s, 10), Position(s, 11));
}

}  // namespace vexorec
