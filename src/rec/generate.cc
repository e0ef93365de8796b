// SPDX-License-Identifier: Apache-2.0
// GenerateWaybill: sends a new waybill and records what AFIP answered.
#include "rec/generate.h"
#include "core/params.h"
#include "input/csv_reader.h"
#include "input/sql_reader.h"
#include "input/unregistered_receiver.h"

#include <cmath>
#include <cstdio>

#include "core/output_files.h"
#include "rec/answer_values.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/recovery.h"
#include "rec/response_reader.h"
#include "rec/result_row.h"
#include "rec/value_check.h"
#include "rec/waybill_request.h"

namespace vexorec {

namespace {

constexpr const char* kUndetermined = "ERROR INDETERMINADO... REVISAR XML RESPUESTA";
constexpr const char* kRejected =
    "OPERACION RECHAZADA U OBSERVADA POR AFIP... REVISAR RESPUESTA XML";

bool WithAmount(const InputRecord& header) { return NumericValue(Field(header, 17)) > 0; }

// The answer fields, each by exact look-up.
struct Generated {
  std::string cod_remito, punto_emision, nro_remito, cod_autorizacion, fecha_emision,
      fecha_vencimiento, estado, qr, resultado;
  std::string image_file;

  explicit Generated(const ResponsePairs& pairs)
      : cod_remito(LookupExact(pairs, "CODREMITO")),
        punto_emision(LookupExact(pairs, "PUNTOEMISION")),
        nro_remito(LookupExact(pairs, "NROREMITO")),
        cod_autorizacion(LookupExact(pairs, "CODAUTORIZACION")),
        fecha_emision(LookupExact(pairs, "FECHAEMISION")),
        fecha_vencimiento(LookupExact(pairs, "FECHAVENCIMIENTO")),
        estado(LookupExact(pairs, "ESTADO")),
        qr(LookupExact(pairs, "QR")),
        resultado(LookupExact(pairs, "RESULTADO")) {}

  Outcome Record(bool success) const {
    return {true,
            {success ? "T" : "F", nro_remito, punto_emision, estado, resultado, cod_remito,
             cod_autorizacion, image_file, fecha_emision, fecha_vencimiento}};
  }

  std::string ResultLine() const {
    return vexorec::ResultLine({cod_remito, punto_emision, nro_remito, cod_autorizacion,
                                fecha_emision, fecha_vencimiento, estado, resultado, image_file});
  }
};

void ShowApproved(RunContext& run, const Generated& g, bool emitted, const char* note) {
  if (run.s.params.silent) return;
  if (emitted) {
    run.report.Inform("SE HA GENERADO Y EMITIDO EL REMITO N\xBA " + g.nro_remito + "\r\n" +
                          "PUNTO DE EMISION N\xBA " + g.punto_emision + "\r\n" + "ESTADO " +
                          g.estado + "\r\n" + "RESULTADO " + g.resultado + "\r\n" +
                          "CODIGO REMITO: " + g.cod_remito + note,
                      run.s.version);
  } else {
    run.report.Inform("SE HA GENERADO EL REMITO CODIGO: " + g.cod_remito + "\r\n" +
                          "PUNTO DE EMISION N\xBA: " + g.punto_emision + "\r\n" +
                          "ESTADO: " + g.estado + "\r\n" + "RESULTADO: " + g.resultado + "\r\n" +
                          "\r\n" + "PARA EMITIRLO DEBE SER ACEPTADO POR EL DESTINATARIO" + note,
                      run.s.version);
  }
}

}  // namespace

std::string GenerateOperation(const InputRecord& header) {
  if (NamesUnregisteredReceiver(header)) {
    return WithAmount(header) ? "generarRemitoRecNoCategImporte" : "generarRemitoRecNoCateg";
  }
  return WithAmount(header) ? "generarRemitoImporte" : "generarRemito";
}

void ApplyTestingOverrides(InputRecord& header, const DateTime& now) {
  if (header.size() < 17) header.resize(17);
  const std::string today = FormatYmd(now);
  const long seconds =
      std::lround(now.hour * 3600 + now.minute * 60 + now.second + now.millisecond / 1000.0);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05ld", seconds);
  header[14] = today.substr(2) + digits + ZeroPadded(header[1], 4);
  header[11] = today;
}

namespace {

// The movement and the issuing side, which both kinds of waybill open with.
void AppendIssuingParties(RequestLines& b, const InputRecord& header) {
  auto f = [&header](int n) -> const std::string& { return Field(header, n); };
  b.Element(12, "tipoMovimiento", f(16));
  b.Element(12, "categoriaEmisor", f(1));
  b.Element(12, "puntoEmision", f(2));
  b.Element(12, "cuitTitularMercaderia", f(3));
  b.ElementUnlessEmpty(12, "cuitDepositario", f(4));
}

// The parties of a waybill to a registered receiver (RemitoType): the
// voucher type, then the receiver by CUIT and both domiciles by code.
void AppendRegisteredParties(RequestLines& b, const InputRecord& header) {
  auto f = [&header](int n) -> const std::string& { return Field(header, n); };
  b.Line(12, "<tipoComprobante>995</tipoComprobante>");
  AppendIssuingParties(b, header);
  b.ElementUnlessEmpty(12, "tipoReceptor", f(5));
  b.ElementUnlessEmpty(12, "categoriaReceptor", f(6));
  b.ElementUnlessEmpty(12, "cuitReceptor", f(7));
  b.ElementUnlessEmpty(12, "codDomOrigen", f(8));
  b.ElementUnlessEmpty(12, "codDomDestino", f(9));
}

// The parties of a waybill to a receiver outside the registry
// (RemitoNoCategType, which has no voucher type): the origin domicile by
// code, the receiver by document and name and the destination as a free
// address, in the schema's order. The receiver's CUIT and the destination
// domicile code have no place in it. The seven receiver fields are new to
// the record and go trimmed.
void AppendUnregisteredParties(RequestLines& b, const InputRecord& header) {
  auto f = [&header](int n) -> const std::string& { return Field(header, n); };
  auto trimmed = [&header](int n) { return TrimText(Field(header, n)); };
  AppendIssuingParties(b, header);
  b.ElementUnlessEmpty(12, "codDomOrigen", f(8));
  b.ElementUnlessEmpty(12, "tipoReceptor", f(5));
  b.ElementUnlessEmpty(12, "categoriaReceptor", f(6));
  b.Element(12, "documentoReceptor", trimmed(kReceiverDocument));
  b.Element(12, "denomReceptor", trimmed(kReceiverName));
  b.Element(12, "domDestinoCalle", trimmed(kDestinationStreet));
  b.Element(12, "domDestinoNumero", trimmed(kDestinationNumber));
  b.Element(12, "domDestinoCp", trimmed(kDestinationPostCode));
  b.Element(12, "domDestinoLoc", trimmed(kDestinationLocality));
  b.Element(12, "domDestinoIdPcia", trimmed(kDestinationProvince));
}

}  // namespace

std::string GenerateBody(const InputRecord& header, const std::vector<InputRecord>& items) {
  RequestLines b;
  b.Element(9, "idReq", TrimText(Field(header, 15)));
  b.Line(9, "<remito>");
  if (NamesUnregisteredReceiver(header)) {
    AppendUnregisteredParties(b, header);
  } else {
    AppendRegisteredParties(b, header);
  }
  AppendTripBlock(b, header);
  b.Line(12, "<arrayMercaderias>");
  for (size_t i = 0; i < items.size(); ++i) {
    const InputRecord& item = items[i];
    b.Line(15, "<mercaderia>");
    b.Element(18, "orden", std::to_string(i + 1));
    b.Element(18, "codTipoProd", Field(item, 1));
    b.ElementUnlessEmpty(18, "tropa", Field(item, 2));
    if (!IsEmptyText(Field(item, 3))) b.Element(18, "kilos", TrimText(Field(item, 3)));
    if (!IsEmptyText(Field(item, 4))) b.Element(18, "unidades", TrimText(Field(item, 4)));
    b.Line(15, "</mercaderia>");
  }
  b.Line(12, "</arrayMercaderias>");
  if (WithAmount(header)) b.Element(12, "importeCot", TrimText(Field(header, 17)));
  b.Line(9, "</remito>");
  return b.text();
}

Outcome GenerateWaybill(RunContext& run) {
  Settings& s = run.s;
  if (s.input.headers.empty()) s.input.headers.emplace_back();
  InputRecord& header = s.input.headers.front();
  RecExchange rec(run, GenerateOperation(header));
  if (!rec.Connect()) return {};
  // The transaction is the ERP's request id and the waybill as the ERP
  // gave it, before the testing overrides change both on every run.
  SentCall sent = GenerationCall(GenerateOperation(header), TrimText(Field(header, 15)),
                                 GenerateBody(header, s.input.items));
  if (s.params.server_type == "H") {
    // The trip starts "today" on Argentina's calendar, whatever the machine's zone.
    ApplyTestingOverrides(header, AtOffset(CurrentInstantMs(run.env), kArgentinaUtcOffsetMinutes));
    // A generation whose outcome an earlier run never learnt goes with the
    // request id it was sent with, so that AFIP knows it.
    const std::string earlier = EarlierRequestId(run, sent);
    if (!earlier.empty()) header[14] = earlier;
  }
  sent.call.request_id = TrimText(Field(header, 15));
  const GuardedOutcome outcome =
      SendGuarded(run, rec, sent, GenerateBody(header, s.input.items), kUndetermined);
  if (outcome.kind == GuardedOutcome::kStop) return {};
  const bool recovered = outcome.kind == GuardedOutcome::kRecovered;
  const ResponsePairs& pairs = recovered ? outcome.pairs : rec.pairs();

  if (FindExact(pairs, "GENERARREMITORETURN") == std::string::npos) {
    if (!s.params.silent) run.report.Inform(kUndetermined, s.version);
    return {};
  }
  Generated g(pairs);
  // Observed with a waybill code: AFIP made the waybill and the ERP must
  // learn its code, so it is written as an approved one is; the box keeps
  // the text of an observation.
  const bool observed = g.resultado == "O" && !IsEmptyText(g.cod_remito);
  if (g.resultado != "A" && !observed) {
    if (!s.params.silent) run.report.Inform(kRejected, s.version);
    return g.Record(false);
  }
  const bool emitted = NumericValue(g.nro_remito) > 0;
  if (observed) {
    if (!s.params.silent) run.report.Inform(kRejected, s.version);
  } else {
    ShowApproved(run, g, emitted, recovered ? kRecoveredNote : "");
  }
  const std::string image = DecodeBase64(g.qr);
  if (emitted) {
    g.image_file = QrImageFile(s, ZeroPadded(g.punto_emision, 4), ZeroPadded(g.nro_remito, 8));
    WriteQrImage(run.env, g.image_file, image);
  }
  RecordResultRow(run, {{"codremito", g.cod_remito},
                        {"puntoemision", g.punto_emision},
                        {"nroremito", g.nro_remito},
                        {"codautorizacion", g.cod_autorizacion},
                        {"fechaemision", g.fecha_emision},
                        {"fechavencimiento", g.fecha_vencimiento},
                        {"estado", g.estado},
                        {"resultado", g.resultado},
                        {"qr", image}});
  run.report.ResultLine(g.ResultLine());
  return g.Record(true);
}

Outcome GenerateCommand(RunContext& run) {
  Settings& s = run.s;
  const bool read =
      s.params.source_type == "CSV" ? ReadCsvInput(run) : ReadSqlInput(run, s.params.source_type);
  if (!read) return {};
  const bool unregistered =
      !s.input.headers.empty() && NamesUnregisteredReceiver(s.input.headers.front());
  if (!CheckWaybillInput(run,
                         unregistered ? kUnregisteredGenerationHeaderRules : kGenerationHeaderRules,
                         /*with_items=*/true)) {
    return {};
  }
  return GenerateWaybill(run);
}

}  // namespace vexorec
