// SPDX-License-Identifier: Apache-2.0
#include "input/csv_reader.h"

#include "core/output_files.h"
#include "input/csv_file.h"
#include "input/input_record.h"
#include "input/unregistered_receiver.h"

namespace vexorec {

namespace {

// A header file smaller than this cannot hold a header record.
constexpr int64_t kMinimumHeaderBytes = 70;

// Where the operator reads about the CR LF line end.
constexpr char kLineEndReference[] = "https://en.wikipedia.org/wiki/Newline";

// The box names the file as it always has; the line gives its path.
void MissingLineEnd(RunContext& run, const std::string& shown_name, const std::string& file) {
  run.report.Beep();
  run.report.Warn("FALTA CARACTER DE FIN DE LINEA EN ARCHIVO \"" + shown_name +
                      "\".\r\n\r\nCADA REGISTRO DEBE FINALIZAR CON UN CARACTER DE FIN DE "
                      "LINEA,\r\nHABITUALMENTE CHR(10)+CHR(13).\r\n" +
                      kLineEndReference,
                  run.s.version);
  run.report.ErrorLine("FALTA CARACTER DE FIN DE LINEA EN ARCHIVO " + file +
                       ". CADA REGISTRO DEBE TERMINAR EN CR LF O LF");
}

// True, after the warning box and the error line, when the file is longer
// than any waybill's input (the read keeps the bound too, for a file that
// grows after this look).
bool TooLarge(RunContext& run, const std::string& file, const std::string& shown_name) {
  if (run.env->FileSize(file) <= static_cast<int64_t>(kCsvFileLimit)) return false;
  const std::string text = TooLargeText("ARCHIVO " + shown_name, kCsvFileLimit);
  run.report.Beep();
  run.report.Warn(text + "\r\n" + file, run.s.version);
  run.report.ErrorLine(text);
  return true;
}

// The count warning, the listing box (shown in every mode) and the line.
bool WrongFieldCount(RunContext& run, const std::string& shown_name, const std::string& rule,
                     const std::string& listing) {
  run.report.Warn("CANTIDAD INCORRECTA DE CAMPOS EN " + shown_name + "\r\n\r\n" + rule,
                  run.s.version);
  run.report.Warn(listing, shown_name);
  run.report.ErrorLine("ERROR EN CANTIDAD DE CAMPOS " + shown_name);
  return false;
}

// A 16-field header gets a 17th field "0"; an empty 17th field becomes "0".
void ApplyHeaderDefaults(InputRecord& header) {
  // This only completes a record of exactly 16 fields; a shorter one stays as it is and fails the
  // count check.
  if (header.size() == kHeaderFields - 1) header.push_back("0");
  if (header.size() >= kHeaderFields && IsEmptyText(header[kHeaderFields - 1])) {
    header[kHeaderFields - 1].assign(1, '0');
  }
}

bool ReadHeader(RunContext& run) {
  Settings& s = run.s;
  if (run.env->FileSize(s.files.header_csv) < kMinimumHeaderBytes) {
    run.report.Beep();
    const std::string text = "ARCHIVO " + s.files.header_csv + " CON TAMA\xD1O INCONSISTENTE";
    run.report.Warn(text, s.version);
    run.report.ErrorLine(text + ". NO PUEDE TENER UN REGISTRO DE CABECERA COMPLETO");
    return false;
  }
  if (TooLarge(run, s.files.header_csv, "VEXOCABE.CSV")) return false;
  s.input.headers = ReadDelimitedFile(run.env, s.files.header_csv);
  if (s.input.headers.empty()) {
    MissingLineEnd(run, "VEXOCABE.CSV", s.files.header_csv);
    return false;
  }
  InputRecord& header = s.input.headers.front();
  ApplyHeaderDefaults(header);
  const std::string listing = FieldListing("DEBEN SER 16 O MAS CAMPOS\r\n", header);
  if (s.debug) run.report.Warn(listing, "VEXOCABE.CSV");
  if (!IsAcceptedHeaderSize(header.size())) {
    return WrongFieldCount(run, "VEXOCABE.CSV", "DEBEN SER 16 O MAS CAMPOS", listing);
  }
  if (!s.default_punto_emision.empty()) header[0] = s.default_punto_emision;
  return RefuseUnsendable(run, s.input.headers, "VEXOCABE.CSV", "LINEA");
}

bool ReadItems(RunContext& run) {
  Settings& s = run.s;
  if (TooLarge(run, s.files.items_csv, "VEXOITEM.CSV")) return false;
  if (run.env->FileSize(s.files.items_csv) == 0) {
    const std::string text = "ARCHIVO " + s.files.items_csv + " VACIO: NO HAY MERCADERIAS";
    run.report.Beep();
    run.report.Warn(text + "\r\nDEBE TENER UN REGISTRO POR MERCADERIA", s.version);
    run.report.ErrorLine(text + ". DEBE TENER UN REGISTRO POR MERCADERIA");
    return false;
  }
  s.input.items = ReadDelimitedFile(run.env, s.files.items_csv);
  if (s.input.items.empty()) {
    MissingLineEnd(run, "VEXOITEM.CSV", s.files.items_csv);
    return false;
  }
  const std::string kRule = "DEBEN SER 04 CAMPOS";
  if (s.debug) run.report.Warn(FieldListing(kRule + "\r\n", s.input.items.front()), "VEXOITEM.CSV");
  for (const InputRecord& item : s.input.items) {
    if (item.size() != kItemFields) {
      return WrongFieldCount(run, "VEXOITEM.CSV", kRule, FieldListing(kRule + "\r\n", item));
    }
  }
  return RefuseUnsendable(run, s.input.items, "VEXOITEM.CSV", "LINEA");
}

}  // namespace

// The items file is not read when the header is refused, so the operator sees the header's problem
// alone.
bool ReadCsvInput(RunContext& run) { return ReadHeader(run) && ReadItems(run); }

bool ReadCsvHeader(RunContext& run) { return ReadHeader(run); }

}  // namespace vexorec
