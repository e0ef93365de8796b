// SPDX-License-Identifier: Apache-2.0
// The simulator's persistent state in one SQLite file: the certificates
// registered by issue-cert, the tickets WSAA issued, and the waybills with
// their life cycle. One connection, serialised by the store's mutex;
// callers that read and then write hold lock() across both.
#ifndef AFIPSIM_STORE_H_
#define AFIPSIM_STORE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace afipsim {

struct CertRecord {
  std::string fingerprint;  // SHA-256 of the certificate, hex
  std::string dn;           // subject in WSAA's style
  std::string cuit;
  std::string alias;
  std::vector<std::string> relations;  // CUITs it may represent, its own first
  std::vector<std::string> services;   // web services it may use
};

struct TicketRecord {
  int64_t unique_id = 0;
  std::string dn;
  std::string service;
  int64_t generation_ms = 0;
  int64_t expiration_ms = 0;
};

struct WaybillItem {
  std::string orden, cod_tipo_prod, tropa, kilos, unidades, kilos_rec, unidades_rec;
};

struct Contingency {
  std::string tipo, observacion;
};

struct StateEvent {
  std::string estado, fecha, cuit, descripcion;
};

// A waybill as the service keeps it. Texts hold the values as received
// (already schema-valid); empty means absent.
struct Waybill {
  int64_t cod = 0;
  std::string operation;  // the generating operation
  std::string cuit_emisor, id_req, tipo_comprobante, tipo_movimiento, categoria_emisor,
      punto_emision, cuit_titular, cuit_depositario, tipo_receptor, categoria_receptor,
      cuit_receptor, cod_dom_origen, cod_dom_destino, cod_rem_redestinado, importe_cot;
  std::string documento_receptor, denom_receptor, dom_destino_calle, dom_destino_numero,
      dom_destino_cp, dom_destino_loc, dom_destino_id_pcia;
  std::string cuit_transportista, cuit_conductor, fecha_inicio_viaje, distancia_km,
      dominio_vehiculo, dominio_acoplado;
  std::vector<WaybillItem> items;
  std::string estado;
  std::string nro_remito, cod_autorizacion, fecha_emision, fecha_vencimiento;
  std::string fecha_oper;          // generation date, YYYY-MM-DD
  std::string tit_auth, dep_auth;  // "A" or "D" once the holder / depositary decided
  std::string categoria_recepcion;
  std::vector<Contingency> contingencias;
  std::vector<StateEvent> events;

  bool has_viaje() const { return !cuit_transportista.empty(); }
};

// Filter of a waybill listing; empty fields do not filter.
struct WaybillFilter {
  std::string cuit_emisor, punto_emision, tipo_comprobante, cuit_titular, cuit_depositario,
      cuit_receptor;
  std::vector<std::string> estados;      // any of these
  std::string fecha_desde, fecha_hasta;  // on fecha_oper, inclusive
  std::string tit_auth, dep_auth;        // "-" means not yet decided
};

class Store {
 public:
  // Opens (creating when needed) the database file.
  static std::unique_ptr<Store> Open(const std::string& path, std::string* error);
  ~Store();

  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mu_); }

  bool PutCert(const CertRecord& cert);
  std::optional<CertRecord> FindCert(const std::string& fingerprint);

  bool PutTicket(const TicketRecord& ticket);
  // True when a ticket for dn and service was generated at or after
  // since_ms and expires after now_ms.
  bool HasLiveTicketSince(const std::string& dn, const std::string& service, int64_t since_ms,
                          int64_t now_ms);

  // Inserts a new waybill and sets its cod; false on a database failure.
  bool InsertWaybill(Waybill* w);
  bool UpdateWaybill(const Waybill& w);
  std::optional<Waybill> FindWaybill(int64_t cod);
  // An issuer's waybill by request identifier; an empty punto matches any.
  std::optional<Waybill> FindByIdReq(const std::string& cuit_emisor, const std::string& punto,
                                     const std::string& id_req);
  std::optional<Waybill> FindByNumber(const std::string& cuit_emisor, const std::string& tipo,
                                      const std::string& punto, const std::string& nro);
  std::optional<Waybill> LastEmitted(const std::string& cuit_emisor, const std::string& tipo,
                                     const std::string& punto);
  // The next waybill number of an issuer's voucher type and point of emission.
  int64_t NextNumber(const std::string& cuit_emisor, const std::string& tipo,
                     const std::string& punto);
  // Waybills matching the filter ordered by code, skipping offset, at most limit.
  std::vector<Waybill> List(const WaybillFilter& filter, int64_t offset, int64_t limit);
  // True when a registered certificate belongs to or represents the CUIT.
  bool IsRegisteredCuit(const std::string& cuit);
  // The name the service knows a user by: the alias of the first
  // certificate issued to the CUIT, or "CUIT " + cuit for one it knows only
  // as represented (or not at all).
  std::string UserName(const std::string& cuit);
  // Distinct points of emission an issuer has used.
  std::vector<std::string> PointsUsed(const std::string& cuit_emisor);

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  std::optional<Waybill> FindOne(const std::string& where, const std::vector<std::string>& args);
  std::recursive_mutex mu_;
  sqlite3* db_;
};

// Text form of a waybill's fields (for the data column), and back.
std::string SerializeWaybill(const Waybill& w);
bool ParseWaybill(const std::string& text, Waybill* w);

}  // namespace afipsim

#endif  // AFIPSIM_STORE_H_
