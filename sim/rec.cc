// SPDX-License-Identifier: Apache-2.0
#include "rec.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "pki.h"
#include "qr.h"
#include "tables.h"

namespace afipsim {

// Answers SOAP 1.1 calls about waybills: Handle parses the body, picks an operation, validates the
// request, checks access and then runs the operation's handler while holding the store's lock. A
// static table of operations ties names, response elements and handlers together, and a RecCall
// carries the request, the represented CUIT and the output of one call. Handlers work on copies of
// waybills, write only the content of the return element and save through the store; Envelope then
// wraps that content. A waybill moves from waiting states (PAT, PAD, PEM) to EMI and on to
// reception or cancellation, with its history kept in events.
const char kRecNamespace[] = "http://ar.gob.afip.wsremcarne/RemCarneService/";

namespace {

const char kSoap11[] = "http://schemas.xmlsoap.org/soap/envelope/";
// Recognised only to answer a SOAP 1.2 envelope with a version mismatch; requests in this
// namespace are not served.
const char kSoap12[] = "http://www.w3.org/2003/05/soap-envelope";
// The service name passed to the access check, so a token is judged for this service.
const char kService[] = "wsremcarne";
// Days added to the emission date to get the expiry date; see Emit.
constexpr int64_t kDaysToExpire = 10;

using Errors = std::vector<std::pair<int, std::string>>;

// Pairs each code with its text from ErrorText, in the order given, which is also the order in the
// answer.
Errors ErrorsOf(std::initializer_list<int> codes) {
  Errors out;
  for (int code : codes) out.push_back({code, ErrorText(code)});
  return out;
}

// Drops a leading "+" and leading zeros of an all-digit text, so that
// numbers written differently compare equal; other texts stay as they are.
std::string CanonNum(const std::string& s) {
  size_t start = !s.empty() && s[0] == '+' ? 1 : 0;
  // An empty text and a lone "+" have no digits to normalise, so both come back unchanged.
  if (start == s.size()) return s;
  for (size_t i = start; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return s;
  }
  // "007" and "+7" both give "7". A text of zeros only, such as "000", has no other digit to start
  // from and gives "0", so a number never turns into an empty text.
  size_t nz = s.find_first_not_of('0', start);
  return nz == std::string::npos ? "0" : s.substr(nz);
}

// A SOAPAction header carries its URI in double quotes. One pair is removed; a text with a quote
// on one side only, or a single quote character, stays as it is.
std::string Unquote(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  // The size test comes first, since the subtraction would wrap around for a text shorter than the
  // suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void WriteErrors(XmlOut& o, const Errors& errors) {
  o.Open("arrayErrores");
  for (const auto& [code, text] : errors) {
    o.Open("codigoDescripcion")
        .Leaf("codigo", std::to_string(code))
        .Leaf("descripcion", text)
        .Close("codigoDescripcion");
  }
  o.Close("arrayErrores");
}

// Shared by the fixed reference tables and the lists built per call. The entry element's name
// depends on whether the codes are texts or numbers, so string_codes has to agree with the array
// element in the schema.
void WriteCodeTable(XmlOut& o, const char* array, bool string_codes,
                    const std::vector<CodeText>& rows) {
  // With no rows the array element is still written, but empty, so the caller finds the list it
  // asked for.
  if (rows.empty()) {
    o.Empty(array);
    return;
  }
  const char* entry = string_codes ? "codigoDescripcionString" : "codigoDescripcion";
  o.Open(array);
  for (const auto& r : rows) {
    o.Open(entry).Leaf("codigo", r.code).Leaf("descripcion", r.text).Close(entry);
  }
  o.Close(array);
}

// Ties an element name to the Waybill member it fills, so that ReadRemito can read the simple
// fields in one loop.
struct SimpleField {
  const char* element;
  std::string Waybill::*member;
  // True when the text goes through CanonNum before it is kept. Values compared later, such as
  // CUITs and points of emission, need this; importeCot is kept as it was written.
  bool numeric;
};

// Simple children of the remito element kinds, in schema order.
const SimpleField kRemitoFields[] = {
    {"tipoComprobante", &Waybill::tipo_comprobante, true},
    {"tipoMovimiento", &Waybill::tipo_movimiento, false},
    {"categoriaEmisor", &Waybill::categoria_emisor, true},
    {"puntoEmision", &Waybill::punto_emision, true},
    {"cuitTitularMercaderia", &Waybill::cuit_titular, true},
    {"cuitDepositario", &Waybill::cuit_depositario, true},
    {"tipoReceptor", &Waybill::tipo_receptor, false},
    {"categoriaReceptor", &Waybill::categoria_receptor, true},
    {"cuitReceptor", &Waybill::cuit_receptor, true},
    {"codDomOrigen", &Waybill::cod_dom_origen, true},
    {"codDomDestino", &Waybill::cod_dom_destino, true},
    {"codRemRedestinado", &Waybill::cod_rem_redestinado, true},
    {"importeCot", &Waybill::importe_cot, false},
    {"documentoReceptor", &Waybill::documento_receptor, true},
    {"denomReceptor", &Waybill::denom_receptor, false},
    {"domDestinoCalle", &Waybill::dom_destino_calle, false},
    {"domDestinoNumero", &Waybill::dom_destino_numero, false},
    {"domDestinoCp", &Waybill::dom_destino_cp, false},
    {"domDestinoLoc", &Waybill::dom_destino_loc, false},
    {"domDestinoIdPcia", &Waybill::dom_destino_id_pcia, true},
};

// Without a viaje element the waybill's trip stays untouched. Emitir relies on this: a request
// that brings no trip keeps the one given when the waybill was generated.
void ReadViaje(const xmlNode* v, Waybill* w) {
  if (v == nullptr) return;
  w->cuit_transportista = CanonNum(ChildText(v, "cuitTransportista"));
  w->cuit_conductor = CanonNum(ChildText(v, "cuitConductor"));
  w->fecha_inicio_viaje = ChildText(v, "fechaInicioViaje");
  w->distancia_km = ChildText(v, "distanciaKm");
  const xmlNode* vehiculo = Child(v, "vehiculo");
  w->dominio_vehiculo = ChildText(vehiculo, "dominioVehiculo");
  w->dominio_acoplado = ChildText(vehiculo, "dominioAcoplado");
}

// Fills the waybill from a remito element. Goods are appended and not replaced, so w must come in
// without items.
void ReadRemito(const xmlNode* r, Waybill* w) {
  for (const auto& f : kRemitoFields) {
    std::string v = ChildText(r, f.element);
    w->*f.member = f.numeric ? CanonNum(v) : v;
  }
  ReadViaje(Child(r, "viaje"), w);
  for (const xmlNode* m : ChildElements(Child(r, "arrayMercaderias"))) {
    // The order number is normalised here and again in Recepcion, so a line sent as "01" and later
    // received as "1" still matches.
    w->items.push_back({CanonNum(ChildText(m, "orden")), ChildText(m, "codTipoProd"),
                        CanonNum(ChildText(m, "tropa")), ChildText(m, "kilos"),
                        ChildText(m, "unidades"), ChildText(m, "kilosRec"),
                        ChildText(m, "unidadesRec")});
  }
}

void WriteViaje(XmlOut& o, const Waybill& w) {
  if (!w.has_viaje()) return;
  o.Open("viaje")
      .Leaf("cuitTransportista", w.cuit_transportista)
      .LeafIf("cuitConductor", w.cuit_conductor)
      .Leaf("fechaInicioViaje", w.fecha_inicio_viaje)
      .Leaf("distanciaKm", w.distancia_km)
      .Open("vehiculo")
      .Leaf("dominioVehiculo", w.dominio_vehiculo)
      .LeafIf("dominioAcoplado", w.dominio_acoplado)
      .Close("vehiculo")
      .Close("viaje");
}

// An empty nro_remito marks a waybill not yet emitted. Emit sets the number, authorization code
// and both dates together, so they are written together or not at all.
void WriteDatosEmision(XmlOut& o, const Waybill& w) {
  if (w.nro_remito.empty()) return;
  o.Open("datosEmision")
      .Leaf("nroRemito", w.nro_remito)
      .Leaf("codAutorizacion", w.cod_autorizacion)
      .Leaf("fechaEmision", w.fecha_emision)
      .Leaf("fechaVencimiento", w.fecha_vencimiento)
      .Close("datosEmision");
}

// The waybill as RemitoType (or RemitoImporteType when with_importe).
void WriteRemito(XmlOut& o, const Waybill& w, bool with_importe) {
  // The calls below follow the order of the elements in the answer; moving one changes the
  // sequence a client receives.
  o.Open("remito")
      .Leaf("codRemito", std::to_string(w.cod))
      .Leaf("tipoComprobante", w.tipo_comprobante)
      .Leaf("tipoMovimiento", w.tipo_movimiento)
      .LeafIf("categoriaEmisor", w.categoria_emisor)
      .LeafIf("puntoEmision", w.punto_emision)
      .LeafIf("cuitTitularMercaderia", w.cuit_titular)
      .LeafIf("cuitDepositario", w.cuit_depositario)
      .LeafIf("tipoReceptor", w.tipo_receptor)
      .LeafIf("categoriaReceptor", w.categoria_receptor)
      .LeafIf("cuitReceptor", w.cuit_receptor)
      .LeafIf("codDomOrigen", w.cod_dom_origen)
      .LeafIf("codDomDestino", w.cod_dom_destino);
  WriteViaje(o, w);
  o.Open("arrayMercaderias");
  for (const auto& i : w.items) {
    o.Open("mercaderia")
        .Leaf("orden", i.orden)
        .Leaf("codTipoProd", i.cod_tipo_prod)
        .LeafIf("tropa", i.tropa)
        .LeafIf("kilos", i.kilos)
        .LeafIf("unidades", i.unidades)
        .LeafIf("kilosRec", i.kilos_rec)
        .LeafIf("unidadesRec", i.unidades_rec)
        .Close("mercaderia");
  }
  o.Close("arrayMercaderias").Leaf("estado", w.estado);
  WriteDatosEmision(o, w);
  o.LeafIf("codRemRedestinado", w.cod_rem_redestinado);
  if (!w.contingencias.empty()) {
    o.Open("arrayContingencias");
    for (const auto& c : w.contingencias) {
      o.Open("contingencia")
          .Leaf("tipoContingencia", c.tipo)
          .LeafIf("observacion", c.observacion)
          .Close("contingencia");
    }
    o.Close("arrayContingencias");
  }
  // Only consultarRemitoImporte asks for the amount; other answers with a remito leave it out.
  if (with_importe) o.LeafIf("importeCot", w.importe_cot);
  o.Close("remito");
}

// The common answer of generating and emitting. Its resultado is fixed to "A", so it is for
// success only; refusals go through BusinessErrors.
void WriteRemitoReturn(XmlOut& o, const Waybill& w, const std::string& qr) {
  o.Leaf("codRemito", std::to_string(w.cod))
      .Leaf("tipoComprobante", w.tipo_comprobante)
      .LeafIf("puntoEmision", w.punto_emision);
  WriteDatosEmision(o, w);
  o.Leaf("estado", w.estado).LeafIf("qr", qr).Leaf("resultado", "A");
}

// True for the emitter, holder, depositary or receiver; carrier and driver do not count as
// parties. The given CUIT must not be empty, because an unset depositary or receiver would equal
// it.
bool Involves(const Waybill& w, const std::string& cuit) {
  return cuit == w.cuit_emisor || cuit == w.cuit_titular || cuit == w.cuit_depositario ||
         cuit == w.cuit_receptor;
}

// Follows strtoll: a text without leading digits gives 0, "12x" gives 12, and a value too large is
// clamped to the limit of the type.
int64_t ToInt(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 10); }

}  // namespace

// One call in progress: its operation, request element, represented CUIT,
// and the return element's content being written.
struct RecCall {
  // Points into the static table kOperations, so it stays valid for the whole run.
  const Rec::Operation* op = nullptr;
  // Belongs to the document parsed in Handle and must not be used after that call. It stays null
  // for an empty body and in ErrorsAnswer.
  xmlNode* request = nullptr;
  std::string cuit;
  XmlOut out;
  // When a handler sets this, Handle returns it and drops whatever was written to out.
  std::optional<SoapAnswer> fault;

  std::string Arg(std::string_view name) const { return ChildText(request, name); }
};

using Handler = void (Rec::*)(RecCall&);

// One row of the operation table. The rows are filled by position, so a new or moved field here
// means changing the rows of kOperations as well.
struct Rec::Operation {
  const char* name;
  // Written out and not derived from the name, because the names are not regular:
  // generarRemitoRecNoCateg answers with GenerarRemitoRecNoCategResponse, with a capital G.
  const char* response;
  // The element inside the response. Several operations may share one, as the generating
  // operations share generarRemitoReturn.
  const char* ret;
  Handler handler;
  bool has_resultado;           // the return element carries resultado
  bool needs_cod;               // the return element requires codRemito
  const char* array = nullptr;  // reference tables: the array element
  bool string_codes = false;
  // Gives the rows for Rec::Table, which calls it without a test; an operation using that handler
  // must set both this and array.
  const std::vector<CodeText>& (*rows)() = nullptr;
};

namespace {

const Rec::Operation kOperations[] = {
    {"dummy", "dummyResponse", "dummyReturn", &Rec::Dummy, false, false},
    {"generarRemito", "generarRemitoResponse", "generarRemitoReturn", &Rec::Generar, true, false},
    {"generarRemitoImporte", "generarRemitoImporteResponse", "generarRemitoReturn", &Rec::Generar,
     true, false},
    {"generarRemitoRecNoCateg", "GenerarRemitoRecNoCategResponse", "generarRemitoReturn",
     &Rec::Generar, true, false},
    {"generarRemitoRecNoCategImporte", "generarRemitoRecNoCategImporteResponse",
     "generarRemitoReturn", &Rec::Generar, true, false},
    {"emitirRemito", "emitirRemitoResponse", "emitirRemitoReturn", &Rec::Emitir, true, false},
    {"autorizarRemito", "autorizarRemitoResponse", "autorizarRemitoReturn", &Rec::Autorizar, true,
     true},
    {"registrarRecepcion", "registrarRecepcionResponse", "registrarRecepcionReturn",
     &Rec::Recepcion, true, true},
    {"anularRemito", "anularRemitoResponse", "anularRemitoReturn", &Rec::Anular, true, true},
    {"modificarViaje", "modificarViajeResponse", "modificarViajeReturn", &Rec::ModificarViaje, true,
     true},
    {"informarContingencia", "informarContingenciaResponse", "informarContingenciaReturn",
     &Rec::Contingencia, true, true},
    {"consultarRemito", "consultarRemitoResponse", "consultarRemitoReturn", &Rec::ConsultarRemito,
     false, false},
    {"consultarRemitoImporte", "consultarRemitoImporteResponse", "consultarRemitoImporteReturn",
     &Rec::ConsultarRemito, false, false},
    {"consultarEstadosRemito", "consultarEstadosRemitoResponse", "estadosRemitosReturn",
     &Rec::ConsultarEstados, false, false},
    {"consultarUltimoRemitoEmitido", "consultarUltimoRemitoEmitidoResponse",
     "consultarUltimoRemitoReturn", &Rec::ConsultarUltimo, false, false},
    {"consultarRemitosEmisor", "consultarRemitosEmisorResponse", "consultarRemitosReturn",
     &Rec::ConsultarRemitosEmisor, false, false},
    {"consultarRemitosAutorizador", "consultarRemitosAutorizadorResponse", "consultarRemitosReturn",
     &Rec::ConsultarRemitosAutorizador, false, false},
    {"consultarRemitosReceptor", "consultarRemitosReceptorResponse", "consultarRemitosReturn",
     &Rec::ConsultarRemitosReceptor, false, false},
    {"consultarTiposComprobante", "consultarTiposComprobanteResponse",
     "consultarTiposComprobanteReturn", &Rec::Table, false, false, "arrayTiposComprobante", false,
     &TiposComprobante},
    {"consultarTiposEstado", "consultarTiposEstadoResponse", "consultarTiposEstadoReturn",
     &Rec::Table, false, false, "arrayTiposEstado", true, &TiposEstado},
    {"consultarTiposCategoriaEmisor", "consultarTiposCategoriaEmisorResponse",
     "consultarCategoriasEmisorReturn", &Rec::Table, false, false, "arrayCategoriasEmisor", true,
     &CategoriasEmisor},
    {"consultarTiposCategoriaReceptor", "consultarTiposCategoriaReceptorResponse",
     "consultarCategoriasReceptorReturn", &Rec::Table, false, false, "arrayCategoriasReceptor",
     true, &CategoriasReceptor},
    {"consultarTiposContingencia", "consultarTiposContingenciaResponse",
     "consultarTiposContingenciaReturn", &Rec::Table, false, false, "arrayTiposContingencia", false,
     &TiposContingencia},
    {"consultarGruposCarne", "consultarGruposCarneResponse", "consultarGruposCarneReturn",
     &Rec::Table, false, false, "arrayGruposCarne", true, &GruposCarne},
    {"consultarProvincias", "consultarProvinciasResponse", "consultarProvinciasReturn", &Rec::Table,
     false, false, "arrayProvincias", true, &Provincias},
    {"consultarPuntosEmision", "consultarPuntosEmisionResponse", "consultarPuntosEmisionReturn",
     &Rec::PuntosEmision, false, false},
    {"consultarTiposCarne", "consultarTiposCarneResponse", "consultarTiposCarneReturn",
     &Rec::TiposCarne, false, false},
    {"consultarCodigosDomicilio", "consultarCodigosDomicilioResponse",
     "consultarCodigosDomicilioReturn", &Rec::Domicilios, false, false},
    {"consultarReceptoresValidos", "consultarReceptoresValidosResponse",
     "consultarReceptoresValidosReturn", &Rec::Receptores, false, false},
};

// Exact, case-sensitive search. The result points into the static table, or is null for an unknown
// name, which callers have to handle.
const Rec::Operation* FindOperation(std::string_view name) {
  for (const auto& op : kOperations) {
    if (name == op.name) return &op;
  }
  return nullptr;
}

// The schema of the service plus the request the service's description
// lacks (consultarReceptoresValidos), declared inside AFIP's schema.
std::string ExtendedSchema(std::string xsd) {
  static const char kReceptores[] =
      "<xsd:element name=\"consultarReceptoresValidosRequest\"><xsd:complexType><xsd:sequence>"
      "<xsd:element name=\"authRequest\" type=\"tns:AuthRequestType\"/>"
      "<xsd:element name=\"arrayReceptores\"><xsd:complexType><xsd:sequence>"
      "<xsd:element name=\"receptores\" maxOccurs=\"unbounded\"><xsd:complexType>"
      "<xsd:sequence><xsd:element name=\"cuitReceptor\" type=\"tns:CuitSimpleType\"/>"
      "</xsd:sequence></xsd:complexType></xsd:element>"
      "</xsd:sequence></xsd:complexType></xsd:element>"
      "</xsd:sequence></xsd:complexType></xsd:element>";
  // The last closing tag is taken, so the new element lands at the end of the last schema in the
  // text and uses its tns prefix. Without such a tag the text is returned unchanged.
  size_t end = xsd.rfind("</xsd:schema>");
  if (end != std::string::npos) xsd.insert(end, kReceptores);
  return xsd;
}

// Writes a service error answer into a call.
void BusinessErrors(RecCall& c, const Errors& errors) {
  // Call this before anything else is written to c.out, since these elements lead the answer. For
  // anularRemito with code "0012" it writes codRemito 12, resultado R and then the errors; a query
  // without resultado gets the errors alone.
  if (c.op->has_resultado) {
    std::string cod = CanonNum(c.Arg("codRemito"));
    if (c.op->needs_cod && !cod.empty()) c.out.Leaf("codRemito", cod);
    c.out.Leaf("resultado", "R");
  }
  WriteErrors(c.out, errors);
}

// The waybill the call names by codRemito, when the represented CUIT takes
// part in it. Otherwise the call is answered 4010, word for word as for a
// waybill that does not exist: a stranger to a waybill learns nothing of it,
// whichever operation it tries.
std::optional<Waybill> PartyWaybill(Store* store, RecCall& c) {
  // The result is a copy of the stored waybill. A handler may change it and still return early
  // with an error; nothing is kept until it calls UpdateWaybill.
  auto w = store->FindWaybill(ToInt(c.Arg("codRemito")));
  if (w && Involves(*w, c.cuit)) return w;
  BusinessErrors(c, ErrorsOf({kSinInformacion}));
  return std::nullopt;
}

}  // namespace

// The store, access checker and clock are kept as plain pointers and not owned, so they must
// outlive this object.
Rec::Rec(const std::string& schema_text, Store* store, const Wsaa* wsaa, const Clock* clock,
         RecConfig config, std::string* error)
    : store_(store), wsaa_(wsaa), clock_(clock), config_(config) {
  // If the schema cannot be built, the object still exists with schema_ empty, and Handle then
  // answers each request with a server fault.
  schema_ = XercesSchema::FromText(ExtendedSchema(schema_text), error);
}

Rec::~Rec() = default;

// Builds a complete fault answer with status 500. Codes are passed with the prefix "S:", which
// must match the prefix declared on the envelope here. Both texts are escaped, since they can
// repeat parts of the request.
SoapAnswer Rec::Fault(const std::string& code, const std::string& text) {
  std::string body = "<?xml version='1.0' encoding='UTF-8'?><S:Envelope xmlns:S=\"" +
                     std::string(kSoap11) + "\"><S:Body><S:Fault xmlns:ns4=\"" + kSoap12 +
                     "\"><faultcode>" + XmlEscapeText(code) + "</faultcode><faultstring>" +
                     XmlEscapeText(text) + "</faultstring></S:Fault></S:Body></S:Envelope>";
  return {500, body};
}

// Wraps a return element's content in a full answer with status 200, also used for business and
// format errors. The content goes in raw, so it has to be well-formed XML already, as the text of
// an XmlOut is.
SoapAnswer Rec::Envelope(const Operation& op, const std::string& content) const {
  XmlOut o;
  o.Raw("<?xml version='1.0' encoding='UTF-8'?>")
      .Open("S:Envelope", std::string("xmlns:S=\"") + kSoap11 + "\"")
      .Open("S:Header")
      .Open("info", "xmlns=\"https://ar.gob.afip.wsremcarne/RemCarneService/\"")
      .Leaf("ambiente", config_.production
                            ? "Produccion"
                            : "Testing - VII - Versi\xc3\xb3n BETA sujeta a modificaciones")
      .Leaf("fecha", FormatArgentinaDateTime(clock_->NowMs()))
      .Close("info")
      .Close("S:Header")
      .Open("S:Body")
      .Open(std::string("ns2:") + op.response, std::string("xmlns:ns2=\"") + kRecNamespace + "\"")
      .Open(op.ret)
      .Raw(content)
      .Close(op.ret)
      .Close(std::string("ns2:") + op.response)
      .Close("S:Body")
      .Close("S:Envelope");
  return {200, o.str()};
}

// Names the operation without validating the call. The first element in the body wins, so
// emitirRemitoRequest gives "emitirRemito"; the SOAP action is the fallback for an unreadable or
// empty body. The name may be one the table does not hold, and is empty when neither source helps.
std::string Rec::OperationOf(const std::string& soap_action, const std::string& body) {
  XmlDocPtr doc = ParseXml(body);
  if (doc) {
    auto kids = ChildElements(Child(xmlDocGetRootElement(doc.get()), "Body"));
    if (!kids.empty()) {
      std::string_view name = LocalName(kids[0]);
      // Seven is the length of "Request".
      if (EndsWith(name, "Request")) name.remove_suffix(7);
      return std::string(name);
    }
  }
  std::string action = Unquote(soap_action);
  // rfind with position 0 tests only for a prefix. The rest of the action after the namespace is
  // the operation's name.
  if (action.rfind(kRecNamespace, 0) == 0) return action.substr(std::string(kRecNamespace).size());
  return {};
}

// Builds an error answer for an operation without running it. No request is attached, so there is
// no waybill code to repeat.
SoapAnswer Rec::ErrorsAnswer(const std::string& op_name, const Errors& errors) const {
  const Operation* op = FindOperation(op_name);
  // An unknown operation has no return element of its own, so the errors travel in that of dummy,
  // a row the table must therefore keep.
  if (op == nullptr) op = FindOperation("dummy");
  RecCall c;
  c.op = op;
  BusinessErrors(c, errors);
  if (op->needs_cod) {
    // The return element requires a code; an injected error has none to echo.
    XmlOut o;
    // The code goes in front of the content already written, because codRemito comes before
    // resultado in the other answers too.
    o.Leaf("codRemito", "0").Raw(c.out.str());
    return Envelope(*op, o.str());
  }
  return Envelope(*op, c.out.str());
}

// The order of checks decides which error a caller sees: envelope, operation, SOAP action, schema,
// access and last the handler's own rules. A handler can thus count on a valid request and an
// accepted CUIT, except for dummy.
SoapAnswer Rec::Handle(const std::string& soap_action, const std::string& body) {
  if (!schema_) return Fault("S:Server", "El servicio no puede validar requerimientos");
  std::string parse_error;
  XmlDocPtr doc = ParseXml(body, &parse_error);
  if (!doc) {
    return Fault("S:Client",
                 "Couldn't create SOAP message due to exception: XML reader error: " + parse_error);
  }
  xmlNode* envelope = xmlDocGetRootElement(doc.get());
  if (LocalName(envelope) != "Envelope" || NamespaceUri(envelope) != kSoap11) {
    // A SOAP 1.2 envelope gets the code for a wrong version; any other unexpected root element is
    // a plain client error.
    return Fault(NamespaceUri(envelope) == kSoap12 ? "S:VersionMismatch" : "S:Client",
                 "Couldn't create SOAP message. Expecting Envelope in namespace " +
                     std::string(kSoap11) + ", but got " + std::string(NamespaceUri(envelope)));
  }
  std::string action = Unquote(soap_action);
  auto calls = ChildElements(Child(envelope, "Body"));
  RecCall c;
  if (calls.empty()) {
    // With no body element, the SOAP action alone has to name the operation, and only dummy can
    // run without a request. An empty action is refused here too.
    if (action != std::string(kRecNamespace) + "dummy") {
      return Fault("S:Client", "Cannot find dispatch method for an empty body");
    }
    c.op = FindOperation("dummy");
  } else {
    c.request = calls[0];
    std::string_view name = LocalName(c.request);
    // The name must end in "Request" and be in the service's namespace. Otherwise c.op stays null
    // and the test below answers with a fault.
    if (NamespaceUri(c.request) == kRecNamespace && EndsWith(name, "Request")) {
      c.op = FindOperation(name.substr(0, name.size() - 7));
    }
    if (c.op == nullptr) {
      return Fault("S:Client", "Cannot find dispatch method for {" +
                                   std::string(NamespaceUri(c.request)) + "}" + std::string(name));
    }
  }
  // The header may be missing or empty when the body names the operation, but if present it has to
  // agree with it.
  if (!action.empty() && action != std::string(kRecNamespace) + c.op->name) {
    return Fault("S:Client",
                 "The SOAP action " + action + " does not match the operation " + c.op->name);
  }
  // dummy reports the service's state without credentials, so it skips both validation and access
  // check and leaves c.cuit empty.
  if (c.op->handler != &Rec::Dummy) {
    std::vector<SchemaError> errors = schema_->Validate(c.request);
    if (!errors.empty()) {
      // Format errors come back in arrayErroresFormato inside a normal answer, not as a fault, and
      // before the token is looked at.
      if (c.op->has_resultado) c.out.Leaf("resultado", "R");
      c.out.Open("arrayErroresFormato");
      for (const auto& e : errors) {
        c.out.Open("codigoDescripcionString")
            .Leaf("codigo", e.code)
            .Leaf("descripcion", e.message)
            .Close("codigoDescripcionString");
      }
      c.out.Close("arrayErroresFormato");
      return Envelope(*c.op, c.out.str());
    }
    xmlNode* auth = Child(c.request, "authRequest");
    // Normalised before the access check and the handlers use it, since they compare it with
    // stored CUITs that went through CanonNum too.
    c.cuit = CanonNum(ChildText(auth, "cuitRepresentada"));
    Wsaa::Access access =
        wsaa_->Check(ChildText(auth, "token"), ChildText(auth, "sign"), kService, c.cuit);
    if (!access.ok) return Fault("S:Server", access.error);
  }
  // Held until the answer is built. Handlers read a copy, change it and write it back, so without
  // the lock two calls on one waybill could overwrite each other's changes.
  auto lock = store_->lock();
  (this->*(c.op->handler))(c);
  if (c.fault) return *c.fault;
  return Envelope(*c.op, c.out.str());
}

// Gives the QR image as base64 text, or an empty text for a waybill not yet emitted. Base64 is
// applied twice: to the JSON placed in the URL, then to the PNG bytes that show this URL.
std::string Rec::QrOf(const Waybill& w) const {
  if (w.nro_remito.empty()) return {};
  // The CUIT, point, type, number and authorization code stand without quotes, as JSON numbers, so
  // each must be a non-empty text of digits. Generar refuses an empty point of emission, and Emit
  // fills the number and code.
  std::string json = "{\"ver\":1,\"fecha\":\"" + w.fecha_emision + "\",\"cuit\":" + w.cuit_emisor +
                     ",\"ptoEmision\":" + w.punto_emision + ",\"tipoCmp\":" + w.tipo_comprobante +
                     ",\"nroCmp\":" + w.nro_remito + ",\"codRemito\":" + std::to_string(w.cod) +
                     ",\"codAut\":" + w.cod_autorizacion + "}";
  std::string url = "https://www.afip.gob.ar/remitoelectronico/qr/?p=" + Base64Encode(json);
  return Base64Encode(QrPng(url));
}

// Turns a waybill into an emitted one in memory; the caller has to store it. The emitter, type and
// point must be set before, since together they select the number series.
void Rec::Emit(Waybill* w) {
  int64_t now = clock_->NowMs();
  uint64_t random = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof random);
  w->nro_remito =
      std::to_string(store_->NextNumber(w->cuit_emisor, w->tipo_comprobante, w->punto_emision));
  // The remainder is below 10000000000000, so the code lies between 70000000000000 and
  // 79999999999999: 14 digits, the first a 7.
  w->cod_autorizacion = std::to_string(70000000000000ULL + random % 10000000000000ULL);
  w->fecha_emision = FormatArgentinaDate(now);
  // Counting in days carries over month ends: an emission on 25 February 2024 expires on 6 March
  // 2024.
  w->fecha_vencimiento = DateOfDayNumber(*DayNumber(w->fecha_emision) + kDaysToExpire);
  w->estado = "EMI";
  w->events.push_back({"EMI", w->fecha_emision, w->cuit_emisor, "Emisi\xc3\xb3n del remito"});
}

void Rec::Dummy(RecCall& c) {
  c.out.Leaf("appserver", "OK").Leaf("authserver", "OK").Leaf("dbserver", "OK");
}

// Serves the four generating operations; the name kept in w.operation tells them apart. Depending
// on who holds the goods, the new waybill waits for an authorization or is emitted at once.
void Rec::Generar(RecCall& c) {
  Waybill w;
  w.operation = c.op->name;
  w.cuit_emisor = c.cuit;
  w.id_req = CanonNum(c.Arg("idReq"));
  ReadRemito(Child(c.request, "remito"), &w);
  // A missing type defaults to 995, the one type accepted below.
  if (w.tipo_comprobante.empty()) w.tipo_comprobante = "995";

  Errors errors;
  // This assigns the list while it is still empty; the later checks append, so one answer reports
  // the problems together and not just the first.
  if (w.tipo_comprobante != "995") errors = ErrorsOf({kTipoComprobanteInvalido});
  if (w.punto_emision.empty())
    errors.push_back({kFaltaPuntoEmision, ErrorText(kFaltaPuntoEmision)});
  if (w.cuit_titular.empty()) errors.push_back({kFaltaTitular, ErrorText(kFaltaTitular)});
  // Only a receiver of type MI must be identified, and either a CUIT or a document is enough.
  if (w.tipo_receptor == "MI" && w.cuit_receptor.empty() && w.documento_receptor.empty()) {
    errors.push_back({kFaltaReceptor, ErrorText(kFaltaReceptor)});
  }
  if (!w.cuit_receptor.empty() && !IsValidCuit(w.cuit_receptor)) {
    errors.push_back({kReceptorInvalido, ErrorText(kReceptorInvalido)});
  }
  if (!w.categoria_emisor.empty() && !HasCode(CategoriasEmisor(), w.categoria_emisor)) {
    errors.push_back({kCategoriaEmisorInvalida, ErrorText(kCategoriaEmisorInvalida)});
  }
  if (!w.categoria_receptor.empty() && !HasCode(CategoriasReceptor(), w.categoria_receptor)) {
    errors.push_back({kCategoriaReceptorInvalida, ErrorText(kCategoriaReceptorInvalida)});
  }
  for (const auto& item : w.items) {
    if (IsTipoCarne(item.cod_tipo_prod)) continue;
    errors.push_back({kTipoCarneInvalido, ErrorText(kTipoCarneInvalido)});
    // One error covers the goods, however many lines have an unknown meat type.
    break;
  }
  if (!errors.empty()) return BusinessErrors(c, errors);

  // A repeated request identifier answers the waybill it already made.
  if (auto existing = store_->FindByIdReq(w.cuit_emisor, w.punto_emision, w.id_req)) {
    // The request was validated first, so a repetition with invalid data gets errors instead. The
    // stored waybill is answered in its present state and the new data is dropped.
    return WriteRemitoReturn(c.out, *existing, QrOf(*existing));
  }
  w.fecha_oper = FormatArgentinaDate(clock_->NowMs());
  bool direct = false;
  if (w.cuit_titular != w.cuit_emisor) {
    // Another holder has to agree first. With emitter A, holder B and depositary C the waybill
    // starts at PAT, and Autorizar moves it to PAD once B accepts.
    w.estado = "PAT";
  } else if (!w.cuit_depositario.empty() && w.cuit_depositario != w.cuit_emisor) {
    w.estado = "PAD";
  } else {
    // A trip is required here because this path emits at once. Waybills that wait for an
    // authorization may get theirs later, in Emitir.
    if (!w.has_viaje()) return BusinessErrors(c, ErrorsOf({kFaltaViaje}));
    w.estado = "PEM";
    direct = true;
  }
  // Recorded before Emit adds its own event, so a waybill emitted directly shows PEM and then EMI
  // in its history.
  w.events.push_back({w.estado, w.fecha_oper, c.cuit, "Generaci\xc3\xb3n del remito"});
  // Emission comes before the insert, so the waybill is stored with its number and dates and needs
  // no second write.
  if (direct) Emit(&w);
  if (!store_->InsertWaybill(&w)) {
    c.fault = Fault("S:Server", "No se pudo registrar el remito");
    return;
  }
  // Comes after the insert, because the answer and the QR carry w.cod, which nothing in this
  // method sets.
  WriteRemitoReturn(c.out, w, QrOf(w));
}

// Records the decision of the holder (PAT) or the depositary (PAD). Only the party whose turn it
// is may decide; another party to the waybill gets kNoEsAutorizador.
void Rec::Autorizar(RecCall& c) {
  auto w = PartyWaybill(store_, c);
  if (!w) return;
  if (w->estado != "PAT" && w->estado != "PAD") {
    return BusinessErrors(c, ErrorsOf({kOperacionNoPermitida}));
  }
  // Fixed before the state changes, because the code below still needs to know whose turn it was.
  bool by_holder = w->estado == "PAT";
  if (c.cuit != (by_holder ? w->cuit_titular : w->cuit_depositario)) {
    return BusinessErrors(c, ErrorsOf({kNoEsAutorizador}));
  }
  std::string decision = c.Arg("estado");
  (by_holder ? w->tit_auth : w->dep_auth) = decision;
  if (decision != "A") {
    // Any decision other than "A" ends the process, whichever party made it.
    w->estado = "DEN";
  } else if (by_holder && !w->cuit_depositario.empty() && w->cuit_depositario != w->cuit_emisor &&
             w->cuit_depositario != w->cuit_titular) {
    // The depositary is asked only when it is a third party. If it is also the emitter or the
    // holder, the holder's approval is enough and the waybill goes straight to PEM.
    w->estado = "PAD";
  } else {
    w->estado = "PEM";
  }
  w->events.push_back({w->estado, FormatArgentinaDate(clock_->NowMs()), c.cuit,
                       decision == "A" ? "Autorizaci\xc3\xb3n" : "Denegaci\xc3\xb3n"});
  store_->UpdateWaybill(*w);
  // The "A" says that the operation was accepted, and is returned for a denial as well.
  c.out.Leaf("codRemito", std::to_string(w->cod)).Leaf("resultado", "A");
}

void Rec::Emitir(RecCall& c) {
  auto w = PartyWaybill(store_, c);
  if (!w) return;
  // PartyWaybill has already turned strangers away as if the waybill did not exist, so this error
  // reaches only other parties to it.
  if (c.cuit != w->cuit_emisor) return BusinessErrors(c, ErrorsOf({kNoEsEmisor}));
  if (w->estado != "PEM") return BusinessErrors(c, ErrorsOf({kOperacionNoPermitida}));
  ReadViaje(Child(c.request, "viaje"), &*w);
  // Tested after reading the request, so a trip given now or when generating will do.
  if (!w->has_viaje()) return BusinessErrors(c, ErrorsOf({kFaltaViaje}));
  Emit(&*w);
  store_->UpdateWaybill(*w);
  WriteRemitoReturn(c.out, *w, QrOf(*w));
}

// Closes an emitted waybill with the state the receiver reports, and notes the quantities
// received.
void Rec::Recepcion(RecCall& c) {
  auto w = PartyWaybill(store_, c);
  if (!w) return;
  // Without a receiver's CUIT the emitter reports the reception itself.
  const std::string& receiver = w->cuit_receptor.empty() ? w->cuit_emisor : w->cuit_receptor;
  if (c.cuit != receiver) return BusinessErrors(c, ErrorsOf({kNoEsReceptor}));
  std::string estado = c.Arg("estado");
  // PEN means still waiting for reception, which the store holds as EMI, so it cannot be the
  // result of one.
  if (w->estado != "EMI" || estado == "PEN") {
    return BusinessErrors(c, ErrorsOf({kOperacionNoPermitida}));
  }
  std::string categoria = CanonNum(c.Arg("categoriaReceptor"));
  if (!categoria.empty() && !HasCode(CategoriasReceptor(), categoria)) {
    return BusinessErrors(c, ErrorsOf({kCategoriaReceptorInvalida}));
  }
  for (const xmlNode* r : ChildElements(Child(c.request, "arrayRecepcionMercaderia"))) {
    std::string orden = CanonNum(ChildText(r, "orden"));
    for (auto& item : w->items) {
      // Reported lines are matched by order number. One that matches no item is ignored, items not
      // reported keep their values, and if a number is repeated the last report stands.
      if (item.orden != orden) continue;
      item.kilos_rec = ChildText(r, "kilos");
      item.unidades_rec = ChildText(r, "unidades");
    }
  }
  w->estado = estado;
  w->categoria_recepcion = categoria;
  w->events.push_back({estado, FormatArgentinaDate(clock_->NowMs()), c.cuit,
                       "Recepci\xc3\xb3n de la mercader\xc3\xad"
                       "a"});
  store_->UpdateWaybill(*w);
  c.out.Leaf("codRemito", std::to_string(w->cod)).Leaf("resultado", "A");
}

void Rec::Anular(RecCall& c) {
  auto w = PartyWaybill(store_, c);
  if (!w) return;
  if (c.cuit != w->cuit_emisor) return BusinessErrors(c, ErrorsOf({kNoEsEmisor}));
  // Cancelling works only before emission. An emitted waybill can end through Contingencia
  // instead.
  if (w->estado != "PAT" && w->estado != "PAD" && w->estado != "PEM") {
    return BusinessErrors(c, ErrorsOf({kOperacionNoPermitida}));
  }
  w->estado = "ANU";
  w->events.push_back({"ANU", FormatArgentinaDate(clock_->NowMs()), c.cuit, "Anulaci\xc3\xb3n"});
  store_->UpdateWaybill(*w);
  c.out.Leaf("codRemito", std::to_string(w->cod)).Leaf("resultado", "A");
}

// Replaces the carrier, driver and vehicle; the start date and distance stay. The values are
// overwritten and not merged, so the request has to repeat what should remain. No event is added,
// as the state does not change.
void Rec::ModificarViaje(RecCall& c) {
  auto w = PartyWaybill(store_, c);
  if (!w) return;
  if (c.cuit != w->cuit_emisor) return BusinessErrors(c, ErrorsOf({kNoEsEmisor}));
  // The states in which the trip can still change. Received, denied and cancelled waybills are
  // refused, and so is one that has no trip yet.
  static const char* const kOpen[] = {"PAT", "PAD", "PEM", "EMI"};
  if (std::find(std::begin(kOpen), std::end(kOpen), w->estado) == std::end(kOpen) ||
      !w->has_viaje()) {
    return BusinessErrors(c, ErrorsOf({kOperacionNoPermitida}));
  }
  w->cuit_transportista = CanonNum(c.Arg("cuitTransportista"));
  w->cuit_conductor = CanonNum(c.Arg("cuitConductor"));
  const xmlNode* vehiculo = Child(c.request, "vehiculo");
  w->dominio_vehiculo = ChildText(vehiculo, "dominioVehiculo");
  w->dominio_acoplado = ChildText(vehiculo, "dominioAcoplado");
  store_->UpdateWaybill(*w);
  c.out.Leaf("codRemito", std::to_string(w->cod)).Leaf("resultado", "A");
}

namespace {
// The contingency type of a total cancellation with the load back at the plant.
constexpr char kContingenciaRegresoAPlanta[] = "8";
}  // namespace

void Rec::Contingencia(RecCall& c) {
  auto w = PartyWaybill(store_, c);
  if (!w) return;
  // Both emitter and receiver may report an incident; holder and depositary are refused.
  if (c.cuit != w->cuit_emisor && c.cuit != w->cuit_receptor) {
    return BusinessErrors(c, ErrorsOf({kNoEsEmisor}));
  }
  if (w->estado != "EMI") return BusinessErrors(c, ErrorsOf({kOperacionNoPermitida}));
  const xmlNode* k = Child(c.request, "contingencia");
  // Normalised so that "08" is found in the table and compares equal to the code that cancels the
  // waybill.
  std::string tipo = CanonNum(ChildText(k, "tipoContingencia"));
  if (!HasCode(TiposContingencia(), tipo)) {
    return BusinessErrors(c, ErrorsOf({kTipoContingenciaInvalido}));
  }
  w->contingencias.push_back({tipo, ChildText(k, "observacion")});
  // "Anulaci\xc3\xb3n total y regreso a planta" ends the trip: the load goes back and
  // the waybill is cancelled. Any other incident leaves it emitted, with the
  // incident in its history.
  if (tipo == kContingenciaRegresoAPlanta) w->estado = "CAN";
  // Uses the state after the change: type 8 is logged with CAN, other types with EMI.
  w->events.push_back(
      {w->estado, FormatArgentinaDate(clock_->NowMs()), c.cuit, "Contingencia " + tipo});
  store_->UpdateWaybill(*w);
  c.out.Leaf("codRemito", std::to_string(w->cod)).Leaf("resultado", "A");
}

namespace {

// The waybill a query names by code, by request identifier or by number,
// when the represented CUIT takes part in it.
std::optional<Waybill> FindForQuery(Store* store, const RecCall& c) {
  std::optional<Waybill> w;
  std::string emisor = CanonNum(c.Arg("cuitEmisor"));
  // Without cuitEmisor the caller searches its own waybills. A holder, depositary or receiver has
  // to name the emitter, except when searching by codRemito.
  if (emisor.empty()) emisor = c.cuit;
  std::string punto = CanonNum(c.Arg("puntoEmision"));
  // The first key present decides, in the order codRemito, idReq, nroComprobante. A code that
  // finds nothing does not fall through to the others, and a query with no key finds nothing.
  if (!c.Arg("codRemito").empty()) {
    w = store->FindWaybill(ToInt(c.Arg("codRemito")));
  } else if (!c.Arg("idReq").empty()) {
    w = store->FindByIdReq(emisor, punto, CanonNum(c.Arg("idReq")));
  } else if (!c.Arg("nroComprobante").empty()) {
    std::string tipo = CanonNum(c.Arg("tipoComprobante"));
    w = store->FindByNumber(emisor, tipo.empty() ? "995" : tipo, punto,
                            CanonNum(c.Arg("nroComprobante")));
  }
  // The callers answer this just as they answer a waybill not found, so a stranger cannot tell the
  // two apart.
  if (w && !Involves(*w, c.cuit)) return std::nullopt;
  return w;
}

}  // namespace

void Rec::ConsultarRemito(RecCall& c) {
  auto w = FindForQuery(store_, c);
  if (!w) return BusinessErrors(c, ErrorsOf({kSinInformacion}));
  c.out.LeafIf("idReq", w->id_req);
  // Two operations share this handler, and the name decides about the amount. The std::string
  // makes this a comparison of text and not of pointers.
  WriteRemito(c.out, *w, std::string(c.op->name) == "consultarRemitoImporte");
  c.out.LeafIf("qr", QrOf(*w));
}

void Rec::ConsultarEstados(RecCall& c) {
  auto w = FindForQuery(store_, c);
  if (!w) return BusinessErrors(c, ErrorsOf({kSinInformacion}));
  c.out.Leaf("codRemito", std::to_string(w->cod));
  // The list holds one state at least (ArrayInfoEstadosRemitoType): a
  // waybill without any goes without it. Each state names who made it by
  // CUIT and by the user's name (descUsuario), as AFIP does; the event's
  // own description stays the simulator's note.
  if (w->events.empty()) return;
  c.out.Open("arrayEstados");
  for (const auto& e : w->events) {
    c.out.Open("estados")
        .Leaf("estado", e.estado)
        .Leaf("fecha", e.fecha)
        .Leaf("cuitUsuario", e.cuit)
        .Leaf("descUsuario", store_->UserName(e.cuit))
        .Close("estados");
  }
  c.out.Close("arrayEstados");
}

// Looks only among waybills emitted by the represented CUIT, so no check of the parties is needed.
void Rec::ConsultarUltimo(RecCall& c) {
  auto w = store_->LastEmitted(c.cuit, CanonNum(c.Arg("tipoComprobante")),
                               CanonNum(c.Arg("puntoEmision")));
  if (!w) return BusinessErrors(c, ErrorsOf({kSinInformacion}));
  c.out.LeafIf("idReq", w->id_req);
  WriteRemito(c.out, *w, false);
  c.out.LeafIf("qr", QrOf(*w));
}

// Writes one page of the waybills that match. The callers put the represented CUIT in the filter,
// which limits the list to waybills where it has that role.
void Rec::ListPage(RecCall& c, const WaybillFilter& base) {
  WaybillFilter filter = base;
  const xmlNode* rango = Child(c.request, "rangoFechas");
  if (rango != nullptr) {
    // Keeps the date part of a date and time: "2024-05-01T08:00:00" becomes "2024-05-01". Shorter
    // texts pass unchanged.
    filter.fecha_desde = ChildText(rango, "fechaDesde").substr(0, 10);
    filter.fecha_hasta = ChildText(rango, "fechaHasta").substr(0, 10);
  }
  int64_t page = ToInt(c.Arg("nroPagina"));
  // Pages count from 1; a missing, zero or negative number means the first.
  if (page < 1) page = 1;
  const int64_t size = config_.page_size > 0 ? config_.page_size : 2000;
  // One row more than the page shows whether another follows. With size 2000, page 3 skips 4000
  // rows and asks for 2001; if 2001 come, the last is dropped and hayMas is "S".
  std::vector<Waybill> rows = store_->List(filter, (page - 1) * size, size + 1);
  bool more = static_cast<int64_t>(rows.size()) > size;
  if (more) rows.pop_back();
  if (rows.empty()) {
    c.out.Empty("arrayRemitos");
  } else {
    c.out.Open("arrayRemitos");
    for (const Waybill& w : rows) {
      c.out.Open("remitosConsulta")
          .Leaf("cuitEmisor", w.cuit_emisor)
          .Leaf("codRemito", std::to_string(w.cod))
          .Leaf("puntoEmision", w.punto_emision)
          .Leaf("tipoComprobante", w.tipo_comprobante)
          .LeafIf("nroRemito", w.nro_remito)
          .LeafIf("idReq", w.id_req)
          .Leaf("estadoActual", w.estado)
          .Leaf("fechaOper", w.fecha_oper)
          .Close("remitosConsulta");
    }
    c.out.Close("arrayRemitos");
  }
  c.out.Leaf("nroPagina", std::to_string(page)).Leaf("hayMas", more ? "S" : "N");
}

void Rec::ConsultarRemitosEmisor(RecCall& c) {
  WaybillFilter f;
  f.cuit_emisor = c.cuit;
  f.punto_emision = CanonNum(c.Arg("puntoEmision"));
  f.tipo_comprobante = CanonNum(c.Arg("tipoComprobante"));
  if (!c.Arg("estado").empty()) f.estados = {c.Arg("estado")};
  ListPage(c, f);
}

// Lists waybills by what the represented CUIT decided, or has yet to decide, as holder (TIT) or as
// depositary.
void Rec::ConsultarRemitosAutorizador(RecCall& c) {
  WaybillFilter f;
  f.cuit_emisor = CanonNum(c.Arg("cuitEmisor"));
  bool holder = c.Arg("rolAutorizador") == "TIT";
  (holder ? f.cuit_titular : f.cuit_depositario) = c.cuit;
  std::string state = c.Arg("estadoAutorizacion");
  // A reference into the filter, so the assignments below set the field of the chosen role.
  std::string& decided = holder ? f.tit_auth : f.dep_auth;
  if (state == "PE") {
    decided = "-";
    // A pending decision is also tied to the state that awaits this role, so a depositary does not
    // see waybills still waiting for the holder.
    f.estados = {holder ? "PAT" : "PAD"};
  } else {
    decided = state == "AU" ? "A" : "D";
  }
  ListPage(c, f);
}

void Rec::ConsultarRemitosReceptor(RecCall& c) {
  WaybillFilter f;
  f.cuit_emisor = CanonNum(c.Arg("cuitEmisor"));
  f.cuit_receptor = c.cuit;
  std::string state = c.Arg("estadoRecepcion");
  // Waiting for reception is stored as EMI, so PEN is translated; other states are searched as
  // given.
  f.estados = {state == "PEN" ? "EMI" : state};
  ListPage(c, f);
}

void Rec::Table(RecCall& c) {
  WriteCodeTable(c.out, c.op->array, c.op->string_codes, c.op->rows());
}

void Rec::PuntosEmision(RecCall& c) {
  std::vector<std::string> points = store_->PointsUsed(c.cuit);
  // Point 1 is offered even to a CUIT that has used none. If only "3" was used the list becomes
  // "1", "3"; an existing "1" is not doubled.
  if (std::find(points.begin(), points.end(), "1") == points.end())
    points.insert(points.begin(), "1");
  std::vector<CodeText> rows;
  for (const auto& p : points) rows.push_back({p, "Punto de emisi\xc3\xb3n " + p});
  WriteCodeTable(c.out, "arrayPuntosEmision", false, rows);
}

void Rec::TiposCarne(RecCall& c) {
  // The namespace is needed: inside the class the plain name means this method, not the table
  // function. A null result is an unknown group, not an empty one.
  const std::vector<CodeText>* rows = afipsim::TiposCarne(CanonNum(c.Arg("codGrupoCarne")));
  if (rows == nullptr) return WriteErrors(c.out, ErrorsOf({kSinInformacion}));
  WriteCodeTable(c.out, "arrayTiposCarne", true, *rows);
}

void Rec::Domicilios(RecCall& c) {
  std::vector<CodeText> rows;
  // A registered CUIT gets the same two fixed addresses; for others the rows stay empty and an
  // empty array is written.
  if (store_->IsRegisteredCuit(CanonNum(c.Arg("cuitTitularDomicilio")))) {
    rows = {{"0", "Domicilio fiscal"}, {"1", "Establecimiento 1"}};
  }
  WriteCodeTable(c.out, "arrayDomicilios", false, rows);
}

void Rec::Receptores(RecCall& c) {
  c.out.Open("arrayReceptores");
  for (const xmlNode* r : ChildElements(Child(c.request, "arrayReceptores"))) {
    std::string cuit = CanonNum(ChildText(r, "cuitReceptor"));
    // Each CUIT asked for gets one entry in the same order, repeated ones too. "S" says only that
    // its length and check digit are right, not that it is registered.
    c.out.Open("receptores")
        .Leaf("cuitReceptor", cuit)
        .Leaf("resultado", IsValidCuit(cuit) ? "S" : "N")
        .Close("receptores");
  }
  c.out.Close("arrayReceptores");
}

}  // namespace afipsim
