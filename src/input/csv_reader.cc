#include "input/csv_reader.h"

#include "input/csv_file.h"
#include "input/input_record.h"
#include "run/output_files.h"

namespace vexorec {

namespace {

// A header file smaller than this cannot hold a header record.
constexpr int64_t kMinimumHeaderBytes = 70;

// Where the operator reads about the CR LF line end.
constexpr char kLineEndReference[] = "https://en.wikipedia.org/wiki/Newline";

void MissingLineEnd(RunContext& run, const std::string& shown_name) {
  run.ui.PLAYBEEP();
  run.ui.MSGEXCLAMATION("FALTA CARACTER DE FIN DE LINEA EN ARCHIVO \"" + shown_name +
                            "\".\r\n\r\nCADA REGISTRO DEBE FINALIZAR CON UN CARACTER DE FIN DE "
                            "LINEA,\r\nHABITUALMENTE CHR(10)+CHR(13).\r\n" +
                            kLineEndReference,
                        run.s.CVERSION);
}

// The count warning, the listing box (shown in every mode) and the line.
bool WrongFieldCount(RunContext& run, const std::string& shown_name, const std::string& rule,
                     const std::string& listing) {
  run.ui.MSGEXCLAMATION("CANTIDAD INCORRECTA DE CAMPOS EN " + shown_name + "\r\n\r\n" + rule,
                        run.s.CVERSION);
  run.ui.MSGEXCLAMATION(listing, shown_name);
  WriteErrorLine(run, "ERROR EN CANTIDAD DE CAMPOS " + shown_name);
  return false;
}

// A 16-field header gets a 17th field "0"; an empty 17th field becomes "0".
void ApplyHeaderDefaults(InputRecord& header) {
  if (header.size() == kHeaderFields - 1) header.push_back("0");
  if (header.size() >= kHeaderFields && IsEmptyText(header[kHeaderFields - 1])) {
    header[kHeaderFields - 1].assign(1, '0');
  }
}

bool ReadHeader(RunContext& run) {
  Settings& s = run.s;
  if (run.env->FileSize(s.CFILECABECERA) < kMinimumHeaderBytes) {
    run.ui.PLAYBEEP();
    run.ui.MSGEXCLAMATION("ARCHIVO " + s.CFILECABECERA + " CON TAMA\xD1O INCONSISTENTE",
                          s.CVERSION);
    return false;
  }
  s.ACABENT = FPARSEARCH(run.env, s.CFILECABECERA);
  if (s.ACABENT.empty()) {
    MissingLineEnd(run, "VEXOCABE.CSV");
    return false;
  }
  InputRecord& header = s.ACABENT.front();
  ApplyHeaderDefaults(header);
  const std::string listing = FieldListing("DEBEN SER 16 O MAS CAMPOS\r\n", header);
  if (s.LDEBUG) run.ui.MSGEXCLAMATION(listing, "VEXOCABE.CSV");
  if (header.size() != kHeaderFields) {
    return WrongFieldCount(run, "VEXOCABE.CSV", "DEBEN SER 16 O MAS CAMPOS", listing);
  }
  if (!s.CPTOVTADEFAULT.empty()) header[0] = s.CPTOVTADEFAULT;
  return true;
}

bool ReadItems(RunContext& run) {
  Settings& s = run.s;
  s.ACABITE = FPARSEARCH(run.env, s.CFILEITEM);
  if (s.ACABITE.empty()) {
    MissingLineEnd(run, "VEXOITEM.CSV");
    return false;
  }
  const std::string kRule = "DEBEN SER 04 CAMPOS";
  if (s.LDEBUG)
    run.ui.MSGEXCLAMATION(FieldListing(kRule + "\r\n", s.ACABITE.front()), "VEXOITEM.CSV");
  for (const InputRecord& item : s.ACABITE) {
    if (item.size() != kItemFields) {
      return WrongFieldCount(run, "VEXOITEM.CSV", kRule, FieldListing(kRule + "\r\n", item));
    }
  }
  return true;
}

}  // namespace

bool LEODATOSENTRADACSV(RunContext& run) { return ReadHeader(run) && ReadItems(run); }

}  // namespace vexorec
