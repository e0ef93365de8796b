// SPDX-License-Identifier: Apache-2.0
// In-process costs of the client's own work on large inputs: flattening a
// full listing page, reading a long item file, converting a large answer to
// the run's code page.
#include <benchmark/benchmark.h>

#include <string>

#include "base/codepage.h"
#include "base/test_env.h"
#include "input/csv_reader.h"
#include "rec/listing.h"
#include "rec/response_reader.h"
#include "run/run_reporter.h"
#include "soap/soap_text.h"

namespace vexorec {
namespace {

// A consultarRemitosEmisor answer with `count` waybills, shaped like
// AFIP's and line-broken as the transport hands it over.
std::string ListingPage(int count) {
  std::string inner = "<arrayRemitos>";
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    inner += "<remitosConsulta><cuitEmisor>20123456786</cuitEmisor><codRemito>" +
             std::to_string(10000000000000LL + i) +
             "</codRemito><puntoEmision>5</puntoEmision><tipoComprobante>995</tipoComprobante>"
             "<nroRemito>" +
             n + "</nroRemito><idReq>" + n +
             "</idReq><estadoActual>EMI</estadoActual><fechaOper>2026-03-02</fechaOper>"
             "</remitosConsulta>";
  }
  inner += "</arrayRemitos><nroPagina>1</nroPagina><hayMas>S</hayMas>";
  return BreakTags(
      "<?xml version='1.0' encoding='UTF-8'?><S:Envelope "
      "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><ns2:"
      "consultarRemitosEmisorResponse xmlns:ns2=\"http://ar.gob.afip.wsremcarne/RemCarneService/\">"
      "<consultarRemitosReturn>" +
      inner +
      "</consultarRemitosReturn></ns2:consultarRemitosEmisorResponse></S:Body></S:Envelope>");
}

// ReadRecAnswer, the error check, the look-ups and the listing walk of one
// page of 2000 waybills: what the client does with a page once it arrived.
void BM_FlattenListingPage(benchmark::State& state) {
  TempDir dir;
  TestEnv env;
  ReportedRun run(&env);
  run.s.files.error = dir.File("vexoerro.txt");
  const std::string page = ListingPage(static_cast<int>(state.range(0)));
  size_t lines = 0;
  for (auto _ : state) {
    ResponsePairs pairs = ReadRecAnswer(run, page, "TODOS");
    if (ReportRecErrors(run, pairs)) state.SkipWithError("unexpected error list");
    const std::string more = LookupByName(pairs, "HAYMAS");
    const std::string number = LookupByName(pairs, "NROPAGINA");
    lines = ListingLines(pairs, more, number).size();
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_FlattenListingPage)->Arg(2000)->Unit(benchmark::kMillisecond);

// ReadCsvInput on a header and an item file of 10,000 lines.
void BM_CsvItemFile(benchmark::State& state) {
  TempDir dir;
  TestEnv env;
  ReportedRun run(&env);
  run.s.files.header_csv = dir.File("vexocabe.csv");
  run.s.files.items_csv = dir.File("vexoitem.csv");
  run.s.files.error = dir.File("vexoerro.txt");
  env.WriteFile(run.s.files.header_csv,
                "1,5,30712345671,,MI,1,30500000003,0,1,20111111112,,20260302,120,AB123CD,1,"
                "ENV,0\r\n",
                0644);
  std::string items;
  for (int i = 0; i < state.range(0); ++i) items += "1.1,,1500.50," + std::to_string(i) + "\r\n";
  env.WriteFile(run.s.files.items_csv, items, 0644);
  for (auto _ : state) {
    if (!ReadCsvInput(run)) state.SkipWithError("item file refused");
    benchmark::DoNotOptimize(run.s.input.items.data());
  }
}
BENCHMARK(BM_CsvItemFile)->Arg(10000)->Unit(benchmark::kMillisecond);

// A 1 MB UTF-8 answer with Spanish text converted to code page 437.
void BM_CodePageAnswer(benchmark::State& state) {
  const std::string chunk =
      "<descripcion>Operaci\xC3\xB3n no permitida: c\xC3\xB3"
      "digo "
      "inv\xC3\xA1lido en a\xC3\xB1o</descripcion>\r\n";
  std::string answer;
  while (answer.size() < static_cast<size_t>(state.range(0))) answer += chunk;
  for (auto _ : state) benchmark::DoNotOptimize(FromUtf8(answer, "CP437"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_CodePageAnswer)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexorec

BENCHMARK_MAIN();
