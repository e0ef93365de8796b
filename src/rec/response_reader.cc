// SPDX-License-Identifier: Apache-2.0
#include "rec/response_reader.h"

#include <algorithm>
#include <array>

#include "core/output_files.h"
#include "core/params.h"

namespace vexorec {

namespace {

// The element names of REC answers that give a pair, sorted for a binary
// search. Envelope elements, prefixed wrappers and the answer's "info"
// header give none.
constexpr std::array<std::string_view, 115> kRecNames = {
    "ANULARREMITORETURN",
    "APPSERVER",
    "ARRAYCATEGORIASEMISOR",
    "ARRAYCATEGORIASRECEPTOR",
    "ARRAYCONTINGENCIAS",
    "ARRAYDOMICILIOS",
    "ARRAYERRORES",
    "ARRAYERRORESFORMATO",
    "ARRAYESTADOS",
    "ARRAYGRUPOSCARNE",
    "ARRAYMERCADERIAS",
    "ARRAYOBSERVACIONES",
    "ARRAYPROVINCIAS",
    "ARRAYPUNTOSEMISION",
    "ARRAYRECEPCIONMERCADERIA",
    "ARRAYREMITOS",
    "ARRAYTIPOSCARNE",
    "ARRAYTIPOSCOMPROBANTE",
    "ARRAYTIPOSCONTINGENCIA",
    "ARRAYTIPOSESTADO",
    "AUTHREQUEST",
    "AUTHSERVER",
    "AUTORIZACION",
    "AUTORIZARREMITORETURN",
    "CARACTERRECEPTOR",
    "CATEGORIAEMISOR",
    "CATEGORIARECEPTOR",
    "CODAUTORIZACION",
    "CODDOMDESTINO",
    "CODDOMORIGEN",
    "CODGRUPOCARNE",
    "CODIGO",
    "CODIGODESCRIPCION",
    "CODIGODESCRIPCIONSTRING",
    "CODIGOREMITO",
    "CODREMITO",
    "CODREMREDESTINAR",
    "CODTIPOPROD",
    "CONSULTARCATEGORIASEMISORRETURN",
    "CONSULTARCATEGORIASRECEPTORRETURN",
    "CONSULTARCODIGOSDOMICILIORETURN",
    "CONSULTARGRUPOSCARNERETURN",
    "CONSULTARPROVINCIASRETURN",
    "CONSULTARPUNTOSEMISIONRETURN",
    "CONSULTARREMITOEMITIDORETURN",
    "CONSULTARREMITOIMPORTERETURN",
    "CONSULTARREMITORETURN",
    "CONSULTARREMITOSRETURN",
    "CONSULTARTIPOSCARNERETURN",
    "CONSULTARTIPOSCOMPROBANTERETURN",
    "CONSULTARTIPOSCONTINGENCIARETURN",
    "CONSULTARTIPOSESTADORETURN",
    "CONSULTARULTIMOREMITORETURN",
    "CONTINGENCIA",
    "CUITCONDUCTOR",
    "CUITDEPOSITARIO",
    "CUITEMISOR",
    "CUITRECEPTOR",
    "CUITREPRESENTADA",
    "CUITTITULARDOMICILIO",
    "CUITTITULARMERCADERIA",
    "CUITTRANSPORTISTA",
    "CUITUSUARIO",
    "DATOSAUTORIZACION",
    "DATOSEMISION",
    "DBSERVER",
    "DESCRIPCION",
    "DESCUSUARIO",
    "DISTANCIAKM",
    "DOMINIOACOPLADO",
    "DOMINIOVEHICULO",
    "DUMMYRETURN",
    "EMITIRREMITORETURN",
    "ESTADO",
    "ESTADOACTUAL",
    "ESTADOS",
    "ESTADOSREMITOSRETURN",
    "EVENTO",
    "FAULTCODE",
    "FAULTSTRING",
    "FECHAEMISION",
    "FECHAINICIOVIAJE",
    "FECHAOPER",
    "FECHAVENCIMIENTO",
    "GENERARREMITORETURN",
    "HAYMAS",
    "IDCLIENTE",
    "IDREQ",
    "IMPORTECOT",
    "INFORMARCONTINGENCIARETURN",
    "KILOS",
    "MERCADERIA",
    "MODIFICARVIAJERETURN",
    "NROCOMPROBANTE",
    "NROPAGINA",
    "NROREMITO",
    "OBSERVACION",
    "ORDEN",
    "PUNTOEMISION",
    "QR",
    "RECEPCIONMERCADERIA",
    "REGISTRARRECEPCIONRETURN",
    "REMITO",
    "REMITOSCONSULTA",
    "RESULTADO",
    "SIGN",
    "TIPOCOMPROBANTE",
    "TIPOCONTINGENCIA",
    "TIPOMOVIMIENTO",
    "TIPORECEPTOR",
    "TOKEN",
    "TROPA",
    "UNIDADES",
    "VEHICULO",
    "VIAJE",
};
// std::binary_search gives wrong answers on an unsorted range, so a name put out of place must
// stop the build instead of being missed at run time. Order is by character value. The check also
// catches a count set too high: the unfilled places at the end would be empty names, which sort
// before "VIAJE". Adding a name therefore means raising 115 as well.
static_assert(std::is_sorted(kRecNames.begin(), kRecNames.end()));

}  // namespace

// The comparison is exact, case included: "CODIGO" is found, "Codigo" is not, so names must be
// upper-cased before they get here.
bool IsRecElementName(std::string_view name) {
  return std::binary_search(kRecNames.begin(), kRecNames.end(), name);
}

// Both branches return the same pairs for the same answer. They differ in when the filter runs:
// during the walk when no dump is wanted, after it in debug mode, because the dump must show the
// pairs the filter drops.
ResponsePairs ReadRecAnswer(RunContext& run, const std::string& response,
                            const std::string& selector, bool* well_formed) {
  if (!run.s.debug) {
    // Nothing to dump: only the kept pairs are ever built.
    DumpPairs(run, {});
    // The walk runs even when the selector will discard its pairs, since it is also what sets
    // `well_formed` for the caller.
    ResponsePairs kept = WalkXml(response, well_formed, IsRecElementName);
    if (Upper(selector) != "TODOS") kept.clear();
    return kept;
  }
  ResponsePairs all = WalkXml(response, well_formed);
  // Must stay ahead of the loop below, which moves the strings out of `all`, and ahead of the
  // selector test, so that a debug run is dumped whatever the selector is.
  DumpPairs(run, all);
  ResponsePairs kept;
  if (Upper(selector) != "TODOS") return kept;
  kept.reserve(all.size());
  for (auto& pair : all) {
    if (IsRecElementName(pair.first)) kept.push_back(std::move(pair));
  }
  return kept;
}

// The two error lists are looked for before the fault, so an answer holding both a list and a
// FAULTCODE reports the list, and the fault pair itself gives no line.
bool ReportRecErrors(RunContext& run, const ResponsePairs& pairs) {
  auto report = [&run](const std::string& code, const std::string& description) {
    // Silent mode drops just the box; the error line is written either way, so an unattended run
    // still leaves its reason behind.
    if (!run.s.params.silent)
      run.report.Inform("ERROR : " + code + "\r\n" + description, run.s.version);
    run.report.ErrorLine(code + " - " + description);
  };
  // FindExact gives npos for an absent name. When both lists are present the format list sets the
  // starting point, so codes of an ARRAYERRORES after it are reported too, and those before it are
  // not.
  size_t list = FindExact(pairs, "ARRAYERRORESFORMATO");
  if (list == std::string::npos) list = FindExact(pairs, "ARRAYERRORES");
  if (list != std::string::npos) {
    // For ARRAYERRORESFORMATO at 4, CODIGO "10" at 5 and DESCRIPCION "X" at 6, the scan starts at
    // 5 and reports "10 - X". If the list is the last pair, the start equals the size and nothing
    // is reported.
    for (const CodeDescription& error : CodesAfter(pairs, list + 1)) {
      report(error.code, error.description);
    }
    return true;
  }
  if (FindExact(pairs, "FAULTCODE") == std::string::npos) return false;
  report(TrimText(LookupExact(pairs, "FAULTCODE")), TrimText(LookupExact(pairs, "FAULTSTRING")));
  return true;
}

// Tests the same three names on which ReportRecErrors returns true, without showing or writing
// anything. A name added to one must be added to the other.
bool HoldsRecErrors(const ResponsePairs& pairs) {
  return FindExact(pairs, "ARRAYERRORESFORMATO") != std::string::npos ||
         FindExact(pairs, "ARRAYERRORES") != std::string::npos ||
         FindExact(pairs, "FAULTCODE") != std::string::npos;
}

bool CodeAt(const ResponsePairs& pairs, size_t at, CodeDescription* out) {
  // The size test comes first because both `at` and the place after it are read; it also turns
  // away an empty list and a CODIGO in last position.
  if (at + 1 >= pairs.size() || pairs[at].first != "CODIGO" ||
      pairs[at + 1].first != "DESCRIPCION") {
    // *out is left as it was, so callers must look at the result before using it.
    return false;
  }
  *out = {TrimText(pairs[at].second), TrimText(pairs[at + 1].second)};
  return true;
}

std::vector<CodeDescription> CodesAfter(const ResponsePairs& pairs, size_t first) {
  std::vector<CodeDescription> codes;
  CodeDescription code;
  // Stepping by one after a match is harmless: the next pair is a DESCRIPCION and cannot start a
  // match itself.
  for (size_t i = first; i < pairs.size(); ++i) {
    if (CodeAt(pairs, i, &code)) codes.push_back(code);
  }
  return codes;
}

}  // namespace vexorec
