// GENERARREMITO: sends a new waybill and records what AFIP answered.
#include "rec/generate.h"

#include <cmath>
#include <cstdio>

#include "rec/answer_values.h"
#include "rec/exchange.h"
#include "rec/operations.h"
#include "rec/response_reader.h"
#include "rec/result_row.h"
#include "rec/waybill_request.h"
#include "run/output_files.h"

namespace vexorec {

namespace {

constexpr const char* kUndetermined = "ERROR INDETERMINADO... REVISAR XML RESPUESTA";
constexpr const char* kRejected =
    "OPERACION RECHAZADA U OBSERVADA POR AFIP... REVISAR RESPUESTA XML";

bool WithAmount(const InputRecord& header) { return NumericValue(Field(header, 17)) > 0; }

// The answer fields, each by exact look-up.
struct Generated {
  std::string CCODREMITO, CPUNTOEMISION, CNROREMITO, CCODAUT, CFECEMIS, CFECVTO, CESTADO, CQR,
      CRESULTADO;
  std::string CFILEJPG;

  explicit Generated(const ResponsePairs& pairs)
      : CCODREMITO(LookupExact(pairs, "CODREMITO")),
        CPUNTOEMISION(LookupExact(pairs, "PUNTOEMISION")),
        CNROREMITO(LookupExact(pairs, "NROREMITO")),
        CCODAUT(LookupExact(pairs, "CODAUTORIZACION")),
        CFECEMIS(LookupExact(pairs, "FECHAEMISION")),
        CFECVTO(LookupExact(pairs, "FECHAVENCIMIENTO")),
        CESTADO(LookupExact(pairs, "ESTADO")),
        CQR(LookupExact(pairs, "QR")),
        CRESULTADO(LookupExact(pairs, "RESULTADO")) {}

  ResultRecord Record(bool success) const {
    return {true,
            {success ? "T" : "F", CNROREMITO, CPUNTOEMISION, CESTADO, CRESULTADO, CCODREMITO,
             CCODAUT, CFILEJPG, CFECEMIS, CFECVTO}};
  }

  std::string ResultLine() const {
    return CCODREMITO + "," + CPUNTOEMISION + "," + CNROREMITO + "," + CCODAUT + "," + CFECEMIS +
           "," + CFECVTO + "," + CESTADO + "," + CRESULTADO + "," + CFILEJPG;
  }
};

void ShowApproved(RunContext& run, const Generated& g, bool emitted) {
  if (run.s.LSILENCIOSO) return;
  if (emitted) {
    run.ui.MSGBOX("SE HA GENERADO Y EMITIDO EL REMITO N\xBA " + g.CNROREMITO + "\r\n" +
                      "PUNTO DE EMISION N\xBA " + g.CPUNTOEMISION + "\r\n" + "ESTADO " + g.CESTADO +
                      "\r\n" + "RESULTADO " + g.CRESULTADO + "\r\n" +
                      "CODIGO REMITO: " + g.CCODREMITO,
                  run.s.CVERSION);
  } else {
    run.ui.MSGBOX("SE HA GENERADO EL REMITO CODIGO: " + g.CCODREMITO + "\r\n" +
                      "PUNTO DE EMISION N\xBA: " + g.CPUNTOEMISION + "\r\n" +
                      "ESTADO: " + g.CESTADO + "\r\n" + "RESULTADO: " + g.CRESULTADO + "\r\n" +
                      "\r\n" + "PARA EMITIRLO DEBE SER ACEPTADO POR EL DESTINATARIO",
                  run.s.CVERSION);
  }
}

}  // namespace

std::string GenerateOperation(const InputRecord& header) {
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

std::string GenerateBody(const InputRecord& header, const std::vector<InputRecord>& items) {
  auto f = [&header](int n) -> const std::string& { return Field(header, n); };
  RequestLines b;
  b.Element(9, "idReq", TrimText(f(15)));
  b.Line(9, "<remito>");
  b.Line(12, "<tipoComprobante>995</tipoComprobante>");
  b.Element(12, "tipoMovimiento", f(16));
  b.Element(12, "categoriaEmisor", f(1));
  b.Element(12, "puntoEmision", f(2));
  b.Element(12, "cuitTitularMercaderia", f(3));
  b.ElementUnlessEmpty(12, "cuitDepositario", f(4));
  b.ElementUnlessEmpty(12, "tipoReceptor", f(5));
  b.ElementUnlessEmpty(12, "categoriaReceptor", f(6));
  b.ElementUnlessEmpty(12, "cuitReceptor", f(7));
  b.ElementUnlessEmpty(12, "codDomOrigen", f(8));
  b.ElementUnlessEmpty(12, "codDomDestino", f(9));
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
  if (WithAmount(header)) b.Element(12, "importeCot", TrimText(f(17)));
  b.Line(9, "</remito>");
  return b.text();
}

ResultRecord GENERARREMITO(RunContext& run, const std::string& cuit, const std::string& server_type,
                           bool debug) {
  Settings& s = run.s;
  if (s.ACABENT.empty()) s.ACABENT.emplace_back();
  InputRecord& header = s.ACABENT.front();
  RecExchange rec(run, cuit, GenerateOperation(header));
  if (!rec.Connect(server_type, debug)) return {};
  if (server_type == "H") ApplyTestingOverrides(header, run.env->Now());
  if (!rec.Send(GenerateBody(header, s.ACABITE))) return {};

  if (FindExact(rec.pairs(), "GENERARREMITORETURN") == std::string::npos) {
    if (!s.LSILENCIOSO) run.ui.MSGBOX(kUndetermined, s.CVERSION);
    return {};
  }
  Generated g(rec.pairs());
  if (g.CRESULTADO != "A") {
    if (!s.LSILENCIOSO) run.ui.MSGBOX(kRejected, s.CVERSION);
    return g.Record(false);
  }
  const bool emitted = NumericValue(g.CNROREMITO) > 0;
  ShowApproved(run, g, emitted);
  const std::string image = DecodeBase64(g.CQR);
  if (emitted) {
    g.CFILEJPG = s.CPATHOUT + "995_" + ZeroPadded(g.CPUNTOEMISION, 4) + "_" +
                 ZeroPadded(g.CNROREMITO, 8) + ".jpg";
    WriteQrImage(run.env, g.CFILEJPG, image);
  }
  RecordResultRow(run, {{"codremito", g.CCODREMITO},
                        {"puntoemision", g.CPUNTOEMISION},
                        {"nroremito", g.CNROREMITO},
                        {"codautorizacion", g.CCODAUT},
                        {"fechaemision", g.CFECEMIS},
                        {"fechavencimiento", g.CFECVTO},
                        {"estado", g.CESTADO},
                        {"resultado", g.CRESULTADO},
                        {"qr", image}});
  WRITEFILE(run.env, s.CFILESALIDA, g.ResultLine());
  return g.Record(true);
}

}  // namespace vexorec
