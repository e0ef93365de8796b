// SPDX-License-Identifier: Apache-2.0
#include "xerces_schema.h"

#include <gtest/gtest.h>

#include "afip_files.h"

namespace afipsim {
namespace {

// Runs requests through two validators built from the same embedded schema text: XercesSchema for
// the exact wording and the libxml2-based Schema for the plain verdict. Small string builders nest
// to make most requests: Remito fills a body and hands it to Request, which adds the root element
// and the authentication block. The fixture compiles both schemas once and its tests share them.
// Entries flattens the resulting errors into one string, so a single comparison checks codes,
// texts, order and count together. The last test needs no fixture, as it feeds in tiny schemas
// that must be refused.
const char kNs[] = "http://ar.gob.afip.wsremcarne/RemCarneService/";
// No case lists an entry for this block, so it has to stay valid; a mistake here would add
// unexpected entries to many cases at once.
const char kAuth[] =
    "<authRequest><token>t</token><sign>s</sign>"
    "<cuitRepresentada>20111111112</cuitRepresentada></authRequest>";

// A request element of op whose children are auth (unless left out) and more.
std::string Request(const std::string& op, const std::string& more, bool auth = true) {
  // The root carries the ns1 prefix while its children have none, which is why expected texts say
  // 'ns1:consultarTiposEstadoRequest' but plain 'codRemito'.
  return "<ns1:" + op + "Request xmlns:ns1=\"" + kNs + "\">" + (auth ? kAuth : "") + more +
         "</ns1:" + op + "Request>";
}

// Kept apart from Remito because the generarRemitoRecNoCateg case puts the same item list into a
// body of its own.
const char kItems[] =
    "<arrayMercaderias><mercaderia><orden>1</orden><codTipoProd>1.1</codTipoProd>"
    "</mercaderia></arrayMercaderias>";

// Children must follow the order of the schema's sequence, so the caller picks the side:
// categoriaEmisor goes before the items, estado after them. On the wrong side an element would
// give a content entry and hide whatever follows it.
std::string Remito(const std::string& before_items, const std::string& after_items = "") {
  // The fixed values are valid, for example idReq 1 against a minimum of 1, so entries come only
  // from what the caller passes in.
  return Request("generarRemito",
                 "<idReq>1</idReq><remito><tipoComprobante>995</tipoComprobante>"
                 "<tipoMovimiento>ENV</tipoMovimiento>" +
                     before_items + kItems + after_items + "</remito>");
}

// Each error becomes one line. The code "cvc-type.3.1.3" and the message " The value ..." join as
// "cvc-type.3.1.3: The value ...", the blank coming from the message itself. No errors give an
// empty string.
std::string Entries(const std::vector<SchemaError>& errors) {
  std::string out;
  for (const SchemaError& e : errors) out += e.code + ":" + e.message + "\n";
  return out;
}

class XercesSchemaTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so the schema is not compiled again for each one.
  // release() passes ownership to the raw static pointers, which TearDownTestSuite deletes.
  static void SetUpTestSuite() {
    std::string error;
    std::string_view xsd = EmbeddedAfipFile("RemCarneService.xsd");
    xerces_ = XercesSchema::FromText(xsd, &error).release();
    libxml_ = Schema::FromText(xsd, &error).release();
    // Both pointers are checked together because the tests dereference them without looking; the
    // error text is printed if either is null.
    ASSERT_TRUE(xerces_ && libxml_) << error;
  }
  // Deleting a null pointer does nothing, so this also works when a schema failed to compile.
  static void TearDownTestSuite() {
    delete xerces_;
    delete libxml_;
  }
  // Static because GoogleTest makes a fresh fixture object for each test, while these must last
  // for the whole suite.
  static XercesSchema* xerces_;
  static Schema* libxml_;
};

XercesSchema* XercesSchemaTest::xerces_ = nullptr;
Schema* XercesSchemaTest::libxml_ = nullptr;

// Each case: the entries in AFIP's wording, in document order. libxml2,
// which knows nothing of that wording, must agree that the request is bad.
TEST_F(XercesSchemaTest, ViolationsAreToldInXercesWords) {
  // entries holds the complete expected text, including the newline after its last line, since it
  // is compared for equality.
  struct Case {
    std::string request;
    std::string entries;
  };
  // Several values sit at or near a limit: 0 under a minimum of 1, 161 letters over 160, 99
  // against an exclusive maximum of 99. 2021 is not a leap year, so 2021-02-29 is no date, while
  // distanciaKm '1.' gives no entry. '--debug' is told without the blanks around it. An empty
  // remito may start with codRemito or tipoComprobante, so both are listed as expected. Stray text
  // between children is told after the children's own entries.
  const Case cases[] = {
      {Remito("", "<estado>A</estado><datosEmision></datosEmision>"),
       "cvc-length-valid: Value 'A' with length = '1' is not facet-valid with respect to length "
       "'3' for type 'EstadoRemitoSimpleType'.\n"
       "cvc-type.3.1.3: The value 'A' of element 'estado' is not valid.\n"
       "cvc-complex-type.2.4.b: The content of element 'datosEmision' is not complete. One of "
       "'{nroRemito}' is expected.\n"},
      {Request("consultarRemito", "<codRemito> --debug </codRemito>"),
       "cvc-datatype-valid.1.2.1: '--debug' is not a valid value for 'integer'.\n"
       "cvc-type.3.1.3: The value '--debug' of element 'codRemito' is not valid.\n"},
      {Request("generarRemito", "<idReq>0</idReq><remito/>"),
       "cvc-minInclusive-valid: Value '0' is not facet-valid with respect to minInclusive '1' "
       "for type 'IdReqSimpleType'.\n"
       "cvc-type.3.1.3: The value '0' of element 'idReq' is not valid.\n"
       "cvc-complex-type.2.4.b: The content of element 'remito' is not complete. One of "
       "'{codRemito, tipoComprobante}' is expected.\n"},
      {Request("autorizarRemito", "<codRemito>5</codRemito><estado>X</estado><extra/>"),
       "cvc-enumeration-valid: Value 'X' is not facet-valid with respect to enumeration "
       "'[A, D]'. It must be a value from the enumeration.\n"
       "cvc-type.3.1.3: The value 'X' of element 'estado' is not valid.\n"
       "cvc-complex-type.2.4.d: Invalid content was found starting with element 'extra'. No "
       "child element is expected at this point.\n"},
      // After a misplaced element its later siblings are not looked at.
      {Request("autorizarRemito", "<estado>X</estado><codRemito>x</codRemito>"),
       "cvc-complex-type.2.4.a: Invalid content was found starting with element 'estado'. One "
       "of '{codRemito}' is expected.\n"},
      {Request("consultarTiposEstado", "", false),
       "cvc-complex-type.2.4.b: The content of element 'ns1:consultarTiposEstadoRequest' is not "
       "complete. One of '{authRequest}' is expected.\n"},
      {Remito("<categoriaEmisor>40000</categoriaEmisor><puntoEmision>0</puntoEmision>"
              "<cuitTitularMercaderia>123</cuitTitularMercaderia>"
              "<viaje><cuitTransportista>20111111112</cuitTransportista>"
              "<fechaInicioViaje>2021-02-29</fechaInicioViaje><distanciaKm>1.</distanciaKm>"
              "<vehiculo><dominioVehiculo>AB123CD</dominioVehiculo></vehiculo></viaje>"),
       "cvc-maxInclusive-valid: Value '40000' is not facet-valid with respect to maxInclusive "
       "'32767' for type 'short'.\n"
       "cvc-type.3.1.3: The value '40000' of element 'categoriaEmisor' is not valid.\n"
       "cvc-minInclusive-valid: Value '0' is not facet-valid with respect to minInclusive '1' "
       "for type 'PuntoEmisionSimpleType'.\n"
       "cvc-type.3.1.3: The value '0' of element 'puntoEmision' is not valid.\n"
       "cvc-minExclusive-valid: Value '123' is not facet-valid with respect to minExclusive "
       "'9999999999' for type 'CuitSimpleType'.\n"
       "cvc-type.3.1.3: The value '123' of element 'cuitTitularMercaderia' is not valid.\n"
       "cvc-datatype-valid.1.2.1: '2021-02-29' is not a valid value for 'date'.\n"
       "cvc-type.3.1.3: The value '2021-02-29' of element 'fechaInicioViaje' is not valid.\n"},
      {Request("generarRemitoRecNoCateg",
               "<idReq>1</idReq><remito><tipoMovimiento>ENV</tipoMovimiento>"
               "<documentoReceptor>1</documentoReceptor>"
               "<denomReceptor>" +
                   std::string(161, 'n') +
                   "</denomReceptor><domDestinoCalle>c</domDestinoCalle>"
                   "<domDestinoNumero>1</domDestinoNumero><domDestinoCp>1</domDestinoCp>"
                   "<domDestinoLoc>l</domDestinoLoc><domDestinoIdPcia>99</domDestinoIdPcia>" +
                   kItems + "</remito>"),
       "cvc-maxLength-valid: Value '" + std::string(161, 'n') +
           "' with length = '161' is not facet-valid with respect to maxLength '160' for type "
           "'#AnonType_denomReceptorRemitoNoCategType'.\n"
           "cvc-type.3.1.3: The value '" +
           std::string(161, 'n') +
           "' of element 'denomReceptor' is not valid.\n"
           "cvc-maxExclusive-valid: Value '99' is not facet-valid with respect to maxExclusive "
           "'99' for type '#AnonType_domDestinoIdPciaRemitoNoCategType'.\n"
           "cvc-type.3.1.3: The value '99' of element 'domDestinoIdPcia' is not valid.\n"},
      {"<ns1:autorizarRemitoRequest xmlns:ns1=\"" + std::string(kNs) + "\" mode=\"x\">" + kAuth +
           "<codRemito a=\"1\">5</codRemito> text <estado>A</estado></ns1:autorizarRemitoRequest>",
       "cvc-complex-type.3.2.2: Attribute 'mode' is not allowed to appear in element "
       "'ns1:autorizarRemitoRequest'.\n"
       "cvc-type.3.1.1: Element 'codRemito' is a simple type, so it cannot have attributes, "
       "excepting those whose namespace name is identical to "
       "'http://www.w3.org/2001/XMLSchema-instance' and whose [local name] is one of 'type', "
       "'nil', 'schemaLocation' or 'noNamespaceSchemaLocation'. However, the attribute, 'a' was "
       "found.\n"
       "cvc-complex-type.2.3: Element 'ns1:autorizarRemitoRequest' cannot have character "
       "[children], because the type's content type is element-only.\n"},
      {Request("consultarRemitos", ""),
       "cvc-elt.1.a: Cannot find the declaration of element 'ns1:consultarRemitosRequest'.\n"},
  };
  for (const Case& c : cases) {
    // All cases share the same assertion lines, so the request is attached to any failure to show
    // which case it was.
    SCOPED_TRACE(c.request);
    XmlDocPtr doc = ParseXml(c.request);
    // A request that does not parse ends the test here, before doc is dereferenced.
    ASSERT_TRUE(doc);
    // root points into doc, which therefore has to live until both validators have run.
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // Entries() writes each text after its code's colon, leading blank included.
    EXPECT_EQ(Entries(xerces_->Validate(root)), c.entries);
    EXPECT_FALSE(libxml_->Validate(root).empty());
  }
}

// Guards against a validator that complains about everything. The estado 'PAT' has the three
// characters its type demands, where 'A' in the first violation case has one.
TEST_F(XercesSchemaTest, ValidRequestHasNoEntries) {
  XmlDocPtr doc = ParseXml(Remito("<categoriaEmisor>1</categoriaEmisor>", "<estado>PAT</estado>"));
  ASSERT_TRUE(doc);
  xmlNode* root = xmlDocGetRootElement(doc.get());
  EXPECT_EQ(Entries(xerces_->Validate(root)), "");
  EXPECT_EQ(libxml_->Validate(root).size(), 0u);
}

// Each schema brings in one construct the model lacks: a choice group, a pattern facet, and the
// built-in type boolean. When the model learns one of these, its entry here has to go.
TEST(XercesSchemaModel, ConstructsOutsideTheModelAreRefused) {
  const char* kSchemas[] = {
      "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><xsd:complexType name=\"T\">"
      "<xsd:choice/></xsd:complexType></xsd:schema>",
      "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><xsd:simpleType name=\"T\">"
      "<xsd:restriction base=\"xsd:string\"><xsd:pattern value=\"a\"/></xsd:restriction>"
      "</xsd:simpleType></xsd:schema>",
      "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><xsd:element name=\"e\" "
      "type=\"xsd:boolean\"/></xsd:schema>",
  };
  for (const char* text : kSchemas) {
    std::string error;
    EXPECT_FALSE(XercesSchema::FromText(text, &error)) << text;
    // A null result alone is not enough; the caller must also be given a reason.
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace afipsim
