// SPDX-License-Identifier: Apache-2.0
// RemCarneService as the simulator performs it: SOAP 1.1 document/literal
// dispatch on the request element, schema validation of every request,
// the access check of authRequest, the waybill life cycle and the
// reference tables, with answers shaped like AFIP's.
#ifndef AFIPSIM_REC_H_
#define AFIPSIM_REC_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clock.h"
#include "store.h"
#include "wsaa.h"
#include "xerces_schema.h"
#include "xml.h"

namespace afipsim {

extern const char kRecNamespace[];  // "http://ar.gob.afip.wsremcarne/RemCarneService/"

struct RecConfig {
  bool production = false;
  int page_size = 2000;  // records per page of the waybill listings
};

struct RecCall;

class Rec {
 public:
  // schema_text is RemCarneService.xsd. On failure *error is set and the
  // object answers every call with a server fault.
  Rec(const std::string& schema_text, Store* store, const Wsaa* wsaa, const Clock* clock,
      RecConfig config, std::string* error);
  ~Rec();

  // Answers one POST given its SOAPAction header (quotes allowed, may be
  // empty) and body.
  SoapAnswer Handle(const std::string& soap_action, const std::string& body);

  // The operation a POST asks for (from the body, else the SOAPAction),
  // "" when none can be told.
  static std::string OperationOf(const std::string& soap_action, const std::string& body);

  // An answer of operation op holding the given service errors, result R.
  SoapAnswer ErrorsAnswer(const std::string& op,
                          const std::vector<std::pair<int, std::string>>& errors) const;
  // A SOAP fault as the service's SOAP stack writes it (HTTP 500).
  static SoapAnswer Fault(const std::string& code, const std::string& text);

  struct Operation;

  // Handlers, one per operation kind: each writes the children of the
  // operation's return element into the call (the store is locked).
  void Dummy(RecCall& c);
  void Generar(RecCall& c);
  void Autorizar(RecCall& c);
  void Emitir(RecCall& c);
  void Recepcion(RecCall& c);
  void Anular(RecCall& c);
  void ModificarViaje(RecCall& c);
  void Contingencia(RecCall& c);
  void ConsultarRemito(RecCall& c);
  void ConsultarEstados(RecCall& c);
  void ConsultarUltimo(RecCall& c);
  void ConsultarRemitosEmisor(RecCall& c);
  void ConsultarRemitosAutorizador(RecCall& c);
  void ConsultarRemitosReceptor(RecCall& c);
  void Table(RecCall& c);
  void PuntosEmision(RecCall& c);
  void TiposCarne(RecCall& c);
  void Domicilios(RecCall& c);
  void Receptores(RecCall& c);

 private:
  SoapAnswer Envelope(const Operation& op, const std::string& return_content) const;

  void Emit(Waybill* w);
  void ListPage(RecCall& c, const WaybillFilter& filter);
  std::string QrOf(const Waybill& w) const;

  Store* store_;
  const Wsaa* wsaa_;
  const Clock* clock_;
  RecConfig config_;
  std::unique_ptr<XercesSchema> schema_;
};

}  // namespace afipsim

#endif  // AFIPSIM_REC_H_
