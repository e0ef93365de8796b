// SPDX-License-Identifier: Apache-2.0
#include "rec.h"

#include <gtest/gtest.h>

#include "state.h"
#include "test_harness.h"

namespace afipsim {
namespace {

// The suite's ticket is issued to kIssuer and also represents the holder, the receiver and the
// depositary, so one ticket can act for any of these four; kStranger is left out of it. The
// request bodies below repeat some of these numbers as plain text, for example 20111111112 as the
// carrier, so a change here has to be carried over there.
const char kIssuer[] = "20111111112";
const char kHolder[] = "30714170372";
const char kReceiver[] = "20222222223";
const char kDepositary[] = "20333333334";
const char kStranger[] = "20444444445";

// The body lines of a generation request as the client writes them.
std::string GenerateBody(const std::string& id_req, const std::string& punto,
                         const std::string& holder, const std::string& depositary = "",
                         const std::string& extra_item = "") {
  // Other tests alter this text by searching for exact fragments such as "<tipoMovimiento>ENV",
  // "<categoriaEmisor>1<" or the indented closing remito tag. If the wording or the indentation
  // changes, find() returns npos and the replace() or insert() that follows throws
  // std::out_of_range.
  std::string body = "         <idReq>" + id_req +
                     "</idReq>\r\n         <remito>\r\n"
                     "            <tipoComprobante>995</tipoComprobante>\r\n"
                     "            <tipoMovimiento>ENV</tipoMovimiento>\r\n"
                     "            <categoriaEmisor>1</categoriaEmisor>\r\n"
                     "            <puntoEmision>" +
                     punto +
                     "</puntoEmision>\r\n"
                     "            <cuitTitularMercaderia>" +
                     holder + "</cuitTitularMercaderia>\r\n";
  // Without a depositary the element is left out altogether rather than written empty. Its
  // presence alone changes the waybill's first state: goods held by the issuer itself are emitted
  // at once, but with a depositary they start as PAD.
  if (!depositary.empty()) {
    body += "            <cuitDepositario>" + depositary + "</cuitDepositario>\r\n";
  }
  body +=
      "            <tipoReceptor>MI</tipoReceptor>\r\n"
      "            <categoriaReceptor>1</categoriaReceptor>\r\n"
      "            <cuitReceptor>" +
      std::string(kReceiver) +
      "</cuitReceptor>\r\n"
      "            <codDomOrigen>0</codDomOrigen>\r\n"
      "            <codDomDestino>1</codDomDestino>\r\n"
      "            <viaje>\r\n"
      "               <cuitTransportista>20111111112</cuitTransportista>\r\n"
      "               <fechaInicioViaje>2024-03-01</fechaInicioViaje>\r\n"
      "               <distanciaKm>120</distanciaKm>\r\n"
      "               <vehiculo>\r\n"
      "                  <dominioVehiculo>AB123CD</dominioVehiculo>\r\n"
      "               </vehiculo>\r\n"
      "            </viaje>\r\n"
      "            <arrayMercaderias>\r\n"
      "               <mercaderia>\r\n"
      "                  <orden>1</orden>\r\n"
      "                  <codTipoProd>1.1</codTipoProd>\r\n"
      "                  <kilos>1500.50</kilos>\r\n"
      "                  <unidades>10</unidades>\r\n"
      "               </mercaderia>\r\n" +
      extra_item +
      "            </arrayMercaderias>\r\n"
      "         </remito>\r\n";
  return body;
}

// The text in more goes in unescaped right after codRemito, so it must be well-formed XML with its
// elements in the order the schema wants.
std::string CodeBody(const std::string& cod, const std::string& more = "") {
  return "         <codRemito>" + cod + "</codRemito>\r\n" + more;
}

// The tests share one simulator, so waybills made by one test are still there for the next. They
// stay independent by using their own request identifiers and points of emission: 100 to 103 at
// point 7, 200 at 8, 300 at 9 and 10, from 400 at 11, from 500 at 12 and 13, 600 at 14, from 700
// at 15. A new test needs an unused point, since numbering, listings and repeated identifiers
// depend on it.
class RecTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ServerOptions options;
    // Two records per page instead of the default 2000 let the paging test fill several pages with
    // just five waybills.
    options.page_size = 2;
    harness_ = new SimHarness(options);
    // The alias "rec" is more than a label: the history test expects it as the user name of what
    // kIssuer does. The list names the CUITs this certificate may act for.
    Identity id = harness_->Issue(kIssuer, "rec", {kHolder, kReceiver, kDepositary});
    ticket_ = new Ticket(harness_->TicketFor(id));
  }
  static void TearDownTestSuite() {
    // Released in the reverse order of creation, the ticket having been obtained from the harness.
    delete ticket_;
    delete harness_;
  }
  SimHarness& h() { return *harness_; }
  // The ticket stays the same and cuit selects the party that acts, the issuer by default. Just
  // the transport is checked here: a SOAP fault or a service error comes back as a normal body,
  // and the caller has to look for it.
  std::string Call(const std::string& op, const std::string& body,
                   const std::string& cuit = kIssuer) {
    HttpReply r = h().Call(op, *ticket_, cuit, body);
    EXPECT_EQ(r.curl_code, 0);
    return r.body;
  }
  // Generates as the issuer and hands back the new waybill's code. The check on resultado is not
  // fatal, so after a refusal the test goes on with whatever codRemito the answer held. Tests that
  // expect a refusal, or need other fields of the answer, use Call directly.
  std::string Generate(const std::string& id_req, const std::string& punto,
                       const std::string& holder, const std::string& depositary = "") {
    std::string answer = Call("generarRemito", GenerateBody(id_req, punto, holder, depositary));
    EXPECT_EQ(FirstText(answer, "resultado"), "A") << answer;
    return FirstText(answer, "codRemito");
  }
  // Asks as the issuer, which takes part in each waybill this suite generates. A CUIT with no part
  // in the waybill would get error 4010 and no state.
  std::string StateOf(const std::string& cod) {
    return FirstText(Call("consultarRemito", CodeBody(cod)), "estado");
  }
  // Static because SetUpTestSuite and TearDownTestSuite are static and run once for the suite,
  // while gtest builds a new fixture object for each test.
  static SimHarness* harness_;
  static Ticket* ticket_;
};

SimHarness* RecTest::harness_ = nullptr;
Ticket* RecTest::ticket_ = nullptr;

// The steps build on each other: the first waybill must pass through PAT, PEM and EMI before it
// can be received, and the later ones go on with the numbering of point 7. Moving a block changes
// the states and numbers expected after it.
TEST_F(RecTest, WaybillLivesThroughAfipsStates) {
  // Issuer is not the holder: pending authorization by the holder.
  std::string cod = Generate("100", "7", kHolder);
  EXPECT_EQ(StateOf(cod), "PAT");
  // The issuer tries to approve its own waybill while the decision belongs to the holder. The
  // refusal must leave the waybill pending, or the holder's approval below could not succeed.
  std::string denied = Call("autorizarRemito", CodeBody(cod, "         <estado>A</estado>\r\n"));
  EXPECT_EQ(FirstText(denied, "resultado"), "R");
  EXPECT_EQ(FirstText(denied, "codigo"), "2201");
  EXPECT_EQ(FirstText(denied, "descripcion"), "No es un autorizador valido para este remito");
  std::string ok =
      Call("autorizarRemito", CodeBody(cod, "         <estado>A</estado>\r\n"), kHolder);
  EXPECT_EQ(FirstText(ok, "resultado"), "A") << ok;
  EXPECT_EQ(StateOf(cod), "PEM");

  // Emission assigns number, authorization code, dates and QR image.
  std::string emitted = Call("emitirRemito", CodeBody(cod));
  EXPECT_EQ(FirstText(emitted, "resultado"), "A") << emitted;
  EXPECT_EQ(FirstText(emitted, "estado"), "EMI");
  // Number 1 shows that generating and authorizing used up no number, and that no other test emits
  // at point 7.
  EXPECT_EQ(FirstText(emitted, "nroRemito"), "1");
  EXPECT_EQ(FirstText(emitted, "codAutorizacion").size(), 14u);
  EXPECT_EQ(FirstText(emitted, "fechaEmision"), FormatArgentinaDate(h().now_ms()));
  // Comparing day numbers rather than text keeps the difference right across month ends: a waybill
  // emitted on 2024-02-25 expires on 2024-03-06, ten days later in a leap year.
  EXPECT_EQ(DayNumber(FirstText(emitted, "fechaVencimiento")).value() -
                DayNumber(FirstText(emitted, "fechaEmision")).value(),
            10);
  // Text that is not valid Base64 becomes an empty string, which then fails the comparison with
  // the eight-byte signature that opens a PNG file.
  std::string png = Base64Decode(FirstText(emitted, "qr")).value_or("");
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  std::string queried = Call("consultarRemito", CodeBody(cod));
  EXPECT_EQ(FirstText(queried, "estado"), "EMI");
  // The query must return the same image as the emission, so the QR has to be stored or rebuilt
  // identically.
  EXPECT_EQ(FirstText(queried, "qr"), FirstText(emitted, "qr"));
  EXPECT_EQ(FirstText(queried, "dominioVehiculo"), "AB123CD");

  // An emitted waybill cannot be cancelled; its receiver accepts it.
  std::string refused = Call("anularRemito", CodeBody(cod));
  EXPECT_EQ(FirstText(refused, "codigo"), "170");
  EXPECT_EQ(FirstText(refused, "descripcion"), "Operación no permitida");
  std::string received = Call("registrarRecepcion",
                              CodeBody(cod,
                                       "         <estado>ACE</estado>\r\n"
                                       "         <categoriaReceptor>1</categoriaReceptor>\r\n"),
                              kReceiver);
  EXPECT_EQ(FirstText(received, "resultado"), "A") << received;
  EXPECT_EQ(StateOf(cod), "ACE");

  // Its history: every state in order, each with the CUIT and the name of
  // the user who made it (the certificate's alias; a CUIT known only as
  // represented by its number).
  std::string history = Call("consultarEstadosRemito", CodeBody(cod), kHolder);
  // Four entries and not six: the issuer's refused authorization and refused cancellation leave no
  // trace in the history.
  EXPECT_EQ(AllTexts(history, "estado"), (std::vector<std::string>{"PAT", "PEM", "EMI", "ACE"}));
  EXPECT_EQ(AllTexts(history, "cuitUsuario"),
            (std::vector<std::string>{kIssuer, kHolder, kIssuer, kReceiver}));
  EXPECT_EQ(AllTexts(history, "descUsuario"),
            (std::vector<std::string>{"rec", std::string("CUIT ") + kHolder, "rec",
                                      std::string("CUIT ") + kReceiver}));

  // The issuer holding the goods in its own premises emits at once,
  // numbered per issuer and point of emission.
  std::string direct = Call("generarRemito", GenerateBody("101", "7", kIssuer));
  EXPECT_EQ(FirstText(direct, "estado"), "EMI");
  EXPECT_EQ(FirstText(direct, "nroRemito"), "2");
  std::string last = Call("consultarUltimoRemitoEmitido",
                          "         <tipoComprobante>995</tipoComprobante>\r\n"
                          "         <puntoEmision>7</puntoEmision>\r\n");
  EXPECT_EQ(FirstText(last, "nroRemito"), "2");

  // Shipped from a depositary: the depositary decides; a denial ends it.
  std::string deposited = Generate("102", "7", kIssuer, kDepositary);
  EXPECT_EQ(StateOf(deposited), "PAD");
  // The answer is not examined here; the state read next proves that the denial took effect.
  Call("autorizarRemito", CodeBody(deposited, "         <estado>D</estado>\r\n"), kDepositary);
  EXPECT_EQ(StateOf(deposited), "DEN");

  // A waybill not yet emitted can be cancelled.
  std::string pending = Generate("103", "7", kHolder);
  EXPECT_EQ(FirstText(Call("anularRemito", CodeBody(pending)), "resultado"), "A");
  EXPECT_EQ(StateOf(pending), "ANU");

  std::string unknown = Call("consultarRemito", CodeBody("999999"));
  EXPECT_EQ(FirstText(unknown, "codigo"), "4010");
  EXPECT_EQ(FirstText(unknown, "descripcion"), "No se encontró información");
}

TEST_F(RecTest, SchemaViolationAnswersFormatErrorsWithoutBusiness) {
  std::string body = GenerateBody("200", "8", kIssuer);
  // 19 is the length of "<tipoMovimiento>ENV": 16 characters of tag and 3 of value. The closing
  // tag is untouched, so the request stays well-formed and breaks just the schema's list of
  // values.
  body.replace(body.find("<tipoMovimiento>ENV"), 19, "<tipoMovimiento>XXX");
  std::string answer = Call("generarRemito", body);
  EXPECT_EQ(FirstText(answer, "resultado"), "R");
  std::vector<std::string> codes = AllTexts(answer, "codigo");
  // This must be fatal, because back() further down is undefined on an empty list.
  ASSERT_FALSE(codes.empty()) << answer;
  // One bad value yields two errors in this order: first the enumeration that rejects it, then the
  // element whose type is thereby not met. The second one names the element, which is why the last
  // description is compared.
  EXPECT_EQ(codes, (std::vector<std::string>{"cvc-enumeration-valid", "cvc-type.3.1.3"}));
  EXPECT_EQ(AllTexts(answer, "descripcion").back(),
            "The value 'XXX' of element 'tipoMovimiento' is not valid.");
  EXPECT_TRUE(FirstText(answer, "codRemito").empty());
  // Nothing was generated for that point of emission.
  std::string last = Call("consultarUltimoRemitoEmitido",
                          "         <tipoComprobante>995</tipoComprobante>\r\n"
                          "         <puntoEmision>8</puntoEmision>\r\n");
  // The holder in this request is the issuer, so a valid version would have been emitted at once
  // and this query would return number 1. Error 4010 therefore shows that the request stopped at
  // validation.
  EXPECT_EQ(FirstText(last, "codigo"), "4010");
  // A missing required element is reported with the content-model code.
  std::string missing = Call("autorizarRemito", CodeBody("1"));
  EXPECT_EQ(FirstText(missing, "codigo"), "cvc-complex-type.2.4.b") << missing;
}

// The identifier counts per point of emission: 300 sent twice for point 9 gives one waybill, while
// 300 for point 10 gives another. A repeat is answered as a success, since Generate expects A both
// times.
TEST_F(RecTest, RepeatedRequestIdentifierReturnsTheWaybillAlreadyGenerated) {
  std::string first = Generate("300", "9", kHolder);
  std::string again = Generate("300", "9", kHolder);
  EXPECT_EQ(first, again);
  std::string other_point = Generate("300", "10", kHolder);
  EXPECT_NE(first, other_point);
}

TEST_F(RecTest, IssuerListingIsPaged) {
  // Five waybills at a point no other test uses, with two per page, make pages of 2, 2 and 1.
  // Another waybill at point 11 would break these counts.
  for (int i = 0; i < 5; ++i) Generate(std::to_string(400 + i), "11", kHolder);
  std::vector<std::pair<std::string, size_t>> pages;
  for (int page = 1; page <= 3; ++page) {
    std::string answer =
        Call("consultarRemitosEmisor",
             "         <rangoFechas>\r\n            <fechaDesde>2000-01-01</fechaDesde>\r\n"
             "            <fechaHasta>2100-12-31</fechaHasta>\r\n         </rangoFechas>\r\n"
             "         <puntoEmision>11</puntoEmision>\r\n"
             "         <tipoComprobante>995</tipoComprobante>\r\n"
             "         <nroPagina>" +
                 std::to_string(page) + "</nroPagina>\r\n");
    EXPECT_EQ(FirstText(answer, "nroPagina"), std::to_string(page));
    // Each record carries one cuitEmisor, so counting them gives the page size. hayMas must turn
    // to N exactly on page 3.
    pages.push_back({FirstText(answer, "hayMas"), AllTexts(answer, "cuitEmisor").size()});
  }
  std::vector<std::pair<std::string, size_t>> expected = {{"S", 2}, {"S", 2}, {"N", 1}};
  EXPECT_EQ(pages, expected);
}

TEST_F(RecTest, AuthRequestIsChecked) {
  Ticket forged = *ticket_;
  // The token is kept and the signature replaced by well-formed Base64 that does not sign it, so
  // the refusal comes from the signature check and not from the decoding.
  forged.sign = Base64Encode(std::string(256, 'x'));
  struct Case {
    const char* name;
    Ticket ticket;
    std::string cuit;
    const char* fault_start;
  };
  std::vector<Case> cases = {
      {"sign not issued here", forged, kIssuer, "ValidacionDeFirma"},
      {"CUIT not represented", *ticket_, "20444444440",
       "ValidacionDeToken: No aparecio CUIT en lista de relaciones: 20444444440"},
  };
  // This identity logs in for wsfe and gets a genuine ticket, requested for one hour either side
  // of the simulator's time (3600000 ms). The service it was issued for is then the one thing
  // wrong with it.
  Identity other = h().Issue(kIssuer, "otroservicio", {}, std::nullopt, 730, {"wsfe"});
  int64_t now = h().now_ms();
  HttpReply login =
      h().Login(other, MakeTra(LocalXsTime(now - 3600000), LocalXsTime(now + 3600000), "wsfe"));
  // The login answer carries the ticket as XML text inside loginCmsReturn, so it is extracted
  // first and then searched for token and sign.
  std::string wsfe = FirstText(login.body, "loginCmsReturn");
  Ticket wsfe_ticket{FirstText(wsfe, "token"), FirstText(wsfe, "sign")};
  cases.push_back({"ticket of another service", wsfe_ticket, kIssuer,
                   "ValidacionDeToken: El token no fue emitido para el servicio wsremcarne"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply r = h().Call("consultarTiposEstado", c.ticket, c.cuit, "");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(FirstText(r.body, "faultcode"), "S:Server");
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // that the fault text begins with fault_start.
    EXPECT_EQ(FirstText(r.body, "faultstring").rfind(c.fault_start, 0), 0u) << r.body;
  }
  // Twelve hours ahead, the suite's ticket is past its validity. The clock belongs to the shared
  // simulator, so it is set back right after the call; left ahead, it would make later tests fail
  // with the same fault.
  h().sim().clock().SetFixed(now + 12 * 3600000);
  HttpReply expired = h().Call("consultarTiposEstado", *ticket_, kIssuer, "");
  h().sim().clock().SetFixed(now);
  EXPECT_EQ(FirstText(expired.body, "faultstring")
                .rfind("ValidacionDeToken: No validaron las fechas del token", 0),
            0u)
      << expired.body;
}

// What a CUIT learns of a waybill it takes no part in: every operation that
// names the waybill answers word for word as for a waybill that does not
// exist.
TEST_F(RecTest, StrangerToAWaybillLearnsNothingOfIt) {
  std::string cod = Generate("600", "14", kHolder);
  // The stranger has its own certificate and a valid ticket, so it passes the access check and the
  // refusal comes from the waybill operations themselves.
  Ticket stranger = h().TicketFor(h().Issue(kStranger, "ajeno"));
  // Each body is complete enough for the schema; otherwise the answer would be a format error and
  // would prove nothing about the waybill.
  const std::pair<const char*, std::string> calls[] = {
      {"autorizarRemito", "<estado>A</estado>"},
      {"emitirRemito", ""},
      {"registrarRecepcion", "<estado>ACE</estado><categoriaReceptor>1</categoriaReceptor>"},
      {"anularRemito", ""},
      {"modificarViaje",
       "<cuitTransportista>20111111112</cuitTransportista>"
       "<vehiculo><dominioVehiculo>AA111AA</dominioVehiculo></vehiculo>"},
      {"informarContingencia",
       "<contingencia><tipoContingencia>4</tipoContingencia></contingencia>"},
      {"consultarRemito", ""},
      {"consultarEstadosRemito", ""},
  };
  for (const auto& [op, more] : calls) {
    SCOPED_TRACE(op);
    std::string answer = h().Call(op, stranger, kStranger, CodeBody(cod, more)).body;
    EXPECT_EQ(AllTexts(answer, "codigo"), std::vector<std::string>{"4010"}) << answer;
    std::string absent = h().Call(op, stranger, kStranger, CodeBody("999999", more)).body;
    // An answer may repeat the code that was asked for. Putting the real code in place of 999999
    // removes that one legitimate difference, and whatever still differs would reveal that the
    // waybill exists.
    size_t at = absent.find("999999");
    if (at != std::string::npos) absent.replace(at, 6, cod);
    EXPECT_EQ(answer, absent);
  }
  // None of the refused calls may have changed the waybill.
  EXPECT_EQ(StateOf(cod), "PAT");
}

// A code the service's tables lack is refused; one they hold is taken.
TEST_F(RecTest, CodesAreCheckedAgainstTheReferenceTables) {
  // The goods are the issuer's own, so this waybill is emitted at once and can serve the reception
  // and contingency cases below.
  std::string emitted =
      FirstText(Call("generarRemito", GenerateBody("700", "15", kIssuer)), "codRemito");
  int id_req = 701;
  auto generate = [&](const std::string& from, const std::string& to) {
    // Each call takes a new identifier, 701, then 702 and so on. A repeated one would return the
    // waybill already made, hiding the refusal the case expects.
    std::string body = GenerateBody(std::to_string(id_req++), "15", kIssuer);
    body.replace(body.find(from), from.size(), to);
    return Call("generarRemito", body);
  };
  struct Case {
    const char* name;
    std::string answer;
    const char* code;  // "" for a waybill made
  };
  // The requests are sent while this array is being built, in the order written; the loop below
  // just compares the answers. Categories have separate tables: 8 is refused for an issuer but
  // accepted for a receiver.
  const Case cases[] = {
      {"issuer category", generate("<categoriaEmisor>1<", "<categoriaEmisor>8<"), "1006"},
      {"receiver category", generate("<categoriaReceptor>1<", "<categoriaReceptor>10<"), "1007"},
      {"meat type", generate("<codTipoProd>1.1<", "<codTipoProd>1.2<"), "1008"},
      {"reception category",
       Call("registrarRecepcion",
            CodeBody(emitted, "<estado>ACE</estado><categoriaReceptor>10</categoriaReceptor>"),
            kReceiver),
       "1007"},
      {"contingency type",
       Call("informarContingencia",
            CodeBody(emitted,
                     "<contingencia><tipoContingencia>1</tipoContingencia></contingencia>")),
       "1009"},
      {"receiver category 8", generate("<categoriaReceptor>1<", "<categoriaReceptor>8<"), ""},
      {"meat type 99.99", generate("<codTipoProd>1.1<", "<codTipoProd>99.99<"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An answer without a codigo element gives an empty text, which matches the "" of the accepted
    // cases. A format error would show a code beginning with cvc and fail the comparison.
    EXPECT_EQ(FirstText(c.answer, "codigo"), c.code) << c.answer;
  }
}

// Body for a receiver without a category, identified by document, name and address in place of
// cuitReceptor. The point of emission is fixed at 13, apart from the waybills of point 12.
// importeCot is written when an amount is given, as the last element of remito.
std::string NoCategBody(const std::string& id_req, const std::string& importe = "") {
  return "         <idReq>" + id_req +
         "</idReq>\r\n         <remito>\r\n"
         "            <tipoMovimiento>ENV</tipoMovimiento>\r\n"
         "            <puntoEmision>13</puntoEmision>\r\n"
         "            <cuitTitularMercaderia>20111111112</cuitTitularMercaderia>\r\n"
         "            <documentoReceptor>30123456</documentoReceptor>\r\n"
         "            <denomReceptor>Juan Perez</denomReceptor>\r\n"
         "            <domDestinoCalle>San Martin</domDestinoCalle>\r\n"
         "            <domDestinoNumero>100</domDestinoNumero>\r\n"
         "            <domDestinoCp>5000</domDestinoCp>\r\n"
         "            <domDestinoLoc>Cordoba</domDestinoLoc>\r\n"
         "            <domDestinoIdPcia>3</domDestinoIdPcia>\r\n"
         "            <viaje><cuitTransportista>20111111112</cuitTransportista>"
         "<fechaInicioViaje>2024-03-01</fechaInicioViaje><distanciaKm>5</distanciaKm>"
         "<vehiculo><dominioVehiculo>AB123CD</dominioVehiculo></vehiculo></viaje>\r\n"
         "            <arrayMercaderias><mercaderia><orden>1</orden><codTipoProd>1.1</codTipoProd>"
         "</mercaderia></arrayMercaderias>\r\n" +
         (importe.empty() ? "" : "<importeCot>" + importe + "</importeCot>") +
         "         </remito>\r\n";
}

// Every operation of the service answers a valid request with a success
// whose response element is valid against the service's schema.
TEST_F(RecTest, EveryOperationAnswersWithinTheSchema) {
  std::string error;
  auto schema = Schema::FromFile(std::string(VEXOREC_AFIP_DIR) + "/RemCarneService.xsd", &error);
  ASSERT_TRUE(schema) << error;
  std::string cod = Generate("500", "12", kHolder);
  // The holder's approval brings this waybill to PEM, ready for the emission step, while the next
  // one stays unauthorized so that it can still be cancelled.
  Call("autorizarRemito", CodeBody(cod, "<estado>A</estado>"), kHolder);
  std::string pending = Generate("501", "12", kHolder);
  std::string with_amount = GenerateBody("502", "12", kIssuer);
  // The amount has to follow the goods as the last child of remito, hence the insertion just
  // before the closing tag.
  with_amount.insert(with_amount.find("         </remito>"), "<importeCot>150.50</importeCot>");
  const std::string range =
      "<rangoFechas><fechaDesde>2000-01-01</fechaDesde><fechaHasta>2100-12-31</fechaHasta>"
      "</rangoFechas>";
  struct Step {
    const char* op;
    std::string body;
    std::string cuit;
  };
  // The order matters. The first waybill is emitted before its trip is changed, a contingency
  // reported and its reception registered, and consultarRemitoImporte looks up request 502, which
  // generarRemitoImporte sends earlier in the list.
  const Step steps[] = {
      {"generarRemito", GenerateBody("503", "12", kIssuer), kIssuer},
      {"generarRemitoImporte", with_amount, kIssuer},
      {"generarRemitoRecNoCateg", NoCategBody("504"), kIssuer},
      {"generarRemitoRecNoCategImporte", NoCategBody("505", "99.90"), kIssuer},
      {"emitirRemito", CodeBody(cod), kIssuer},
      {"modificarViaje",
       CodeBody(cod,
                "<cuitTransportista>20333333334</cuitTransportista>"
                "<vehiculo><dominioVehiculo>ZZ999ZZ</dominioVehiculo></vehiculo>"),
       kIssuer},
      {"informarContingencia",
       CodeBody(cod,
                "<contingencia><tipoContingencia>4</tipoContingencia>"
                "<observacion>Pinchadura</observacion></contingencia>"),
       kIssuer},
      {"consultarRemito", CodeBody(cod), kIssuer},
      {"consultarRemitoImporte", "<idReq>502</idReq>", kIssuer},
      {"consultarEstadosRemito", CodeBody(cod), kHolder},
      {"consultarUltimoRemitoEmitido",
       "<tipoComprobante>995</tipoComprobante><puntoEmision>12</puntoEmision>", kIssuer},
      {"consultarRemitosEmisor", range + "<puntoEmision>12</puntoEmision>", kIssuer},
      {"consultarRemitosAutorizador",
       "<rolAutorizador>TIT</rolAutorizador><estadoAutorizacion>AU</estadoAutorizacion>", kHolder},
      {"consultarRemitosReceptor", "<estadoRecepcion>PEN</estadoRecepcion>", kReceiver},
      {"registrarRecepcion",
       CodeBody(cod, "<estado>ACP</estado><categoriaReceptor>2</categoriaReceptor>"), kReceiver},
      {"anularRemito", CodeBody(pending), kIssuer},
      {"consultarTiposComprobante", "", kIssuer},
      {"consultarTiposEstado", "", kIssuer},
      {"consultarTiposCategoriaEmisor", "", kIssuer},
      {"consultarTiposCategoriaReceptor", "", kIssuer},
      {"consultarTiposContingencia", "", kIssuer},
      {"consultarGruposCarne", "", kIssuer},
      {"consultarTiposCarne", "<codGrupoCarne>6</codGrupoCarne>", kIssuer},
      {"consultarProvincias", "", kIssuer},
      {"consultarPuntosEmision", "", kIssuer},
      {"consultarCodigosDomicilio", "<cuitTitularDomicilio>30714170372</cuitTitularDomicilio>",
       kIssuer},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.op);
    std::string answer = Call(s.op, s.body, s.cuit);
    // Service errors and format errors arrive in separate arrays, so both must be absent for the
    // answer to count as a success.
    EXPECT_TRUE(AllTexts(answer, "arrayErrores").empty()) << answer;
    EXPECT_TRUE(AllTexts(answer, "arrayErroresFormato").empty()) << answer;
    XmlDocPtr doc = ParseXml(answer);
    ASSERT_TRUE(doc);
    // The schema describes the service's own elements and not the SOAP envelope, so the first
    // element inside Body is validated instead of the whole document.
    xmlNode* response = ChildElements(Child(xmlDocGetRootElement(doc.get()), "Body"))[0];
    for (const SchemaError& e : schema->Validate(response)) {
      // Schema errors are reported one by one without stopping, so a single run shows the problems
      // of the remaining operations too.
      ADD_FAILURE() << e.code << e.message << "\n" << answer;
    }
  }
  // The checks from here on read back what the steps changed: the partial outcome ACP, the
  // contingency's remark, the vehicle ZZ999ZZ in place of AB123CD, and the amount with its
  // trailing zero.
  EXPECT_EQ(StateOf(cod), "ACP");
  std::string contingencies = Call("consultarRemito", CodeBody(cod));
  EXPECT_EQ(FirstText(contingencies, "observacion"), "Pinchadura");
  EXPECT_EQ(FirstText(contingencies, "dominioVehiculo"), "ZZ999ZZ");
  EXPECT_EQ(FirstText(Call("consultarRemitoImporte", "<idReq>502</idReq>"), "importeCot"),
            "150.50");
  std::string receivers = Call("consultarReceptoresValidos",
                               "<arrayReceptores><receptores><cuitReceptor>20222222223"
                               "</cuitReceptor></receptores><receptores><cuitReceptor>20222222224"
                               "</cuitReceptor></receptores></arrayReceptores>");
  // One result per receiver, in the order asked. The two numbers differ just in the last digit,
  // which is the check digit of a CUIT.
  EXPECT_EQ(AllTexts(receivers, "resultado"), (std::vector<std::string>{"S", "N"}));
}

}  // namespace
}  // namespace afipsim
