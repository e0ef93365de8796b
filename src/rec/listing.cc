// ListIssuerWaybills: the issuer's waybills of a point of emission and a range of
// dates, one result line per waybill, page after page while the service
// says there are more.
#include "rec/listing.h"

#include <array>

#include "core/output_files.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"

namespace vexorec {

namespace {

// A listing record is a CUITEMISOR pair and the seven pairs after it, read
// by position whatever their names.
constexpr size_t kRecordPairs = 8;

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
  for (size_t i = start + 1; i < pairs.size(); ++i) {
    if (pairs[i].first != "CUITEMISOR") continue;
    std::array<const std::string*, kRecordPairs> r;
    static const std::string kNone;
    for (size_t k = 0; k < kRecordPairs; ++k) {
      r[k] = i + k < pairs.size() ? &pairs[i + k].second : &kNone;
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

ResultRecord ListIssuerWaybills(RunContext& run, const std::string& cuit,
                                const std::string& server_type, bool debug,
                                const std::string& point_of_emission, const std::string& state,
                                const std::string& first_date, const std::string& last_date) {
  // Each page is a whole exchange of its own (session set-up, call, the
  // same exchange files, replaced page after page).
  for (long page = 1; page != 0;) {
    RecExchange rec(run, cuit, "consultarRemitosEmisor");
    const std::string body = ListingBody(point_of_emission, state, first_date, last_date, page);
    if (!rec.Run(server_type, debug, body)) {
      // Only the first page's failure is the listing's result; later pages
      // end the listing with the lines written so far.
      return page == 1 ? ResultRecord{} : ResultRecord{true, {}};
    }
    bool answered = false;
    LookupByName(rec.pairs(), "CONSULTARREMITOSRETURN", &answered);
    if (!answered) {
      if (!run.s.params.silent) {
        run.ui.Inform("ERROR INDETERMINADO... REVISAR XML RESPUESTA", run.s.version);
      }
      break;
    }
    const std::string more = LookupByName(rec.pairs(), "HAYMAS");            // CHAYMAS
    const std::string page_number = LookupByName(rec.pairs(), "NROPAGINA");  // CNROPAGINA
    // One append for the whole page: the same bytes as a AppendLine per line.
    const std::string lines = ListingLines(rec.pairs(), more, page_number);
    if (!lines.empty()) run.env->AppendFile(run.s.files.result, lines);
    page = NextListingPage(more, page_number, page);
  }
  return {true, {}};
}

}  // namespace vexorec
