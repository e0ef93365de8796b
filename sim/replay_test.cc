// SPDX-License-Identifier: Apache-2.0
// Every answer recorded from AFIP's servers (afip/recorded/) is matched
// against what the simulator answers to the request that produced it, the
// request rebuilt from the answer's operation and data.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "state.h"
#include "test_harness.h"
#include "xml.h"

#ifndef VEXOREC_AFIP_DIR
#error VEXOREC_AFIP_DIR must name the AFIP reference folder
#endif

namespace afipsim {
namespace {

const char kIssuer[] = "20111111112";
const char kHolder[] = "30714170372";

// The leaves whose text may differ: dates and times, the codes and
// identifiers the simulator assigns, and what the caller's own certificate
// and the signing key decide in an access ticket. Everything else, names,
// prefixes, namespaces, order and every other text, must be AFIP's.
const std::set<std::string> kAllowedDifferences = {
    "fecha",          "codRemito",   "uniqueId", "generationTime",
    "expirationTime", "destination", "token",    "sign",
};

std::string QualifiedName(const xmlNode* n) {
  std::string name(LocalName(n));
  if (n->ns != nullptr && n->ns->prefix != nullptr) {
    name = reinterpret_cast<const char*>(n->ns->prefix) + (":" + name);
  }
  return name + "{" + std::string(NamespaceUri(n)) + "}";
}

std::string Attributes(const xmlNode* n) {
  std::map<std::string, std::string> all;
  for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
    xmlChar* v = xmlNodeGetContent(a->children);
    all[reinterpret_cast<const char*>(a->name)] = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
  }
  std::string out;
  for (const auto& [k, v] : all) out += k + "=" + v + " ";
  return out;
}

void CompareTrees(const xmlNode* want, const xmlNode* got, const std::string& path,
                  std::vector<std::string>* diffs);

// The access ticket travels as escaped XML text: compared as a tree too.
void CompareTicket(const std::string& want, const std::string& got, const std::string& path,
                   std::vector<std::string>* diffs) {
  XmlDocPtr w = ParseXml(want), g = ParseXml(got);
  if (!w || !g) return diffs->push_back(path + ": not a ticket");
  CompareTrees(xmlDocGetRootElement(w.get()), xmlDocGetRootElement(g.get()), path + "/(ticket)",
               diffs);
}

void CompareTrees(const xmlNode* want, const xmlNode* got, const std::string& path,
                  std::vector<std::string>* diffs) {
  std::string here = path + "/" + QualifiedName(want);
  if (QualifiedName(want) != QualifiedName(got)) {
    return diffs->push_back(here + ": got " + QualifiedName(got));
  }
  if (Attributes(want) != Attributes(got)) diffs->push_back(here + ": attributes differ");
  std::vector<const xmlNode*> w, g;
  for (const xmlNode* c = want->children; c; c = c->next) w.push_back(c);
  for (const xmlNode* c = got->children; c; c = c->next) g.push_back(c);
  if (w.size() != g.size()) {
    return diffs->push_back(here + ": " + std::to_string(w.size()) + " children, got " +
                            std::to_string(g.size()));
  }
  bool allowed = kAllowedDifferences.count(std::string(LocalName(want))) > 0;
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i]->type != g[i]->type) {
      diffs->push_back(here + ": child " + std::to_string(i) + " of another kind");
    } else if (w[i]->type == XML_ELEMENT_NODE) {
      CompareTrees(w[i], g[i], here, diffs);
    } else if (w[i]->type == XML_TEXT_NODE && !allowed) {
      std::string wt = reinterpret_cast<const char*>(w[i]->content);
      std::string gt = reinterpret_cast<const char*>(g[i]->content);
      if (LocalName(want) == "loginCmsReturn") {
        CompareTicket(wt, gt, here, diffs);
      } else if (wt != gt) {
        diffs->push_back(here + ": '" + wt + "', got '" + gt + "'");
      }
    }
  }
}

// The answer's operation: its body element's name without "Response".
std::string OperationOf(const std::string& answer) {
  XmlDocPtr doc = ParseXml(answer);
  if (!doc) return {};
  auto kids = ChildElements(Child(xmlDocGetRootElement(doc.get()), "Body"));
  if (kids.empty()) return {};
  std::string name(LocalName(kids[0]));
  return name.substr(0, name.size() - std::string("Response").size());
}

// The text between <name> and </name> emptied everywhere.
std::string WithoutTexts(std::string s, const std::string& name) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  for (size_t at = s.find(open); at != std::string::npos; at = s.find(open, at + 1)) {
    size_t end = s.find(close, at);
    if (end != std::string::npos) s.erase(at + open.size(), end - at - open.size());
  }
  return s;
}

std::string GenerationBody(const std::string& id_req, const std::string& holder,
                           const std::string& remito_tail = "") {
  return "<idReq>" + id_req +
         "</idReq><remito><tipoComprobante>995</tipoComprobante>"
         "<tipoMovimiento>ENV</tipoMovimiento><categoriaEmisor>1</categoriaEmisor>"
         "<puntoEmision>1</puntoEmision><cuitTitularMercaderia>" +
         holder +
         "</cuitTitularMercaderia><tipoReceptor>MI</tipoReceptor>"
         "<cuitReceptor>20222222223</cuitReceptor><viaje>"
         "<cuitTransportista>20111111112</cuitTransportista>"
         "<fechaInicioViaje>2021-06-20</fechaInicioViaje><distanciaKm>10</distanciaKm>"
         "<vehiculo><dominioVehiculo>AB123CD</dominioVehiculo></vehiculo></viaje>"
         "<arrayMercaderias><mercaderia><orden>1</orden><codTipoProd>1.1</codTipoProd>"
         "</mercaderia></arrayMercaderias>" +
         remito_tail + "</remito>";
}

TEST(ReplayTest, EveryRecordedAnswerIsAnsweredAlike) {
  SimHarness h;
  Identity id = h.Issue(kIssuer, "replay", {kHolder});
  Ticket ticket = h.TicketFor(id);
  auto call = [&](const std::string& op, const std::string& body) {
    return h.Call(op, ticket, kIssuer, body).body;
  };
  int id_req = 1;
  auto generate = [&](const std::string& holder) {
    return FirstText(call("generarRemito", GenerationBody(std::to_string(id_req++), holder)),
                     "codRemito");
  };
  auto with_code = [](const std::string& cod) { return "<codRemito>" + cod + "</codRemito>"; };

  // How each recorded answer came about, told by its operation and data.
  std::map<std::string, std::function<std::string(const std::string&)>> replays = {
      // The issuer asks to authorize a waybill that awaits its holder.
      {"autorizarRemito-error-2201.xml",
       [&](const std::string& op) {
         return call(op, with_code(generate(kHolder)) + "<estado>A</estado>");
       }},
      // The issuer cancels a waybill already emitted.
      {"anularRemito-error-170.xml",
       [&](const std::string& op) { return call(op, with_code(generate(kIssuer))); }},
      // AFIP's internal failure: the simulator gives it when told to.
      {"emitirRemito-error-4030.xml",
       [&](const std::string& op) {
         std::string cod = generate(kHolder);
         call("autorizarRemito", with_code(cod) + "<estado>A</estado>");
         h.Admin("/admin/fault?op=emitirRemito&kind=errors&codes=4030");
         return call(op, with_code(cod));
       }},
      // The values the entries quote: estado 'A', datosEmision without nroRemito.
      {"generarRemito-format-errors.xml",
       [&](const std::string& op) {
         return call(op, GenerationBody("900", kIssuer, "<estado>A</estado><datosEmision/>"));
       }},
      {"consultarCodigosDomicilio-empty.xml",
       [&](const std::string& op) {
         return call(op, "<cuitTitularDomicilio>20444444440</cuitTitularDomicilio>");
       }},
      // A certificate of its own: the first one already holds a ticket.
      {"loginCms-ticket.xml",
       [&](const std::string&) {
         int64_t now = h.now_ms();
         return h
             .Login(h.Issue(kIssuer, "replay-login"),
                    MakeTra(LocalXsTime(now - 60000), LocalXsTime(now + 60000)))
             .body;
       }},
  };
  auto table = [&](const std::string& op) { return call(op, ""); };
  for (const char* name : {"dummy.xml", "consultarGruposCarne.xml", "consultarTiposComprobante.xml",
                           "consultarTiposContingencia.xml", "consultarTiposCategoriaEmisor.xml",
                           "consultarTiposCategoriaReceptor.xml", "consultarTiposEstado.xml"}) {
    replays[name] = table;
  }

  int replayed = 0;
  std::string dir = std::string(VEXOREC_AFIP_DIR) + "/recorded";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::string recorded;
    ASSERT_TRUE(ReadFile(entry.path().string(), &recorded));
    std::string op = OperationOf(recorded);
    std::string ours;
    if (name.rfind("consultarTiposCarne-grupo", 0) == 0) {
      // The group is the part of the first meat type's code before the dot.
      std::string first = FirstText(recorded, "codigo");
      ours = call(op, "<codGrupoCarne>" + first.substr(0, first.find('.')) + "</codGrupoCarne>");
    } else {
      auto replay = replays.find(name);
      ASSERT_NE(replay, replays.end()) << "no request is known for this recorded answer";
      ours = replay->second(op);
    }
    XmlDocPtr want = ParseXml(recorded), got = ParseXml(ours);
    ASSERT_TRUE(want && got) << ours;
    std::vector<std::string> diffs;
    CompareTrees(xmlDocGetRootElement(want.get()), xmlDocGetRootElement(got.get()), "", &diffs);
    for (const std::string& d : diffs) ADD_FAILURE() << d;
    if (op != "loginCms") {
      // REC's answers are AFIP's byte for byte but for dates and codes.
      EXPECT_EQ(WithoutTexts(WithoutTexts(ours, "fecha"), "codRemito"),
                WithoutTexts(WithoutTexts(recorded, "fecha"), "codRemito"));
    }
    ++replayed;
  }
  EXPECT_GE(replayed, 27);
}

}  // namespace
}  // namespace afipsim
