// Run-wide settings: the values every routine of a run may read, created by
// MAIN and passed down inside the Run context. Names are the run's own
// (one-letter type prefix: C text, N number, L logical, A list).
#ifndef VEXOREC_RUN_SETTINGS_H_
#define VEXOREC_RUN_SETTINGS_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/env.h"
#include "run/messages.h"

namespace vexorec {

// One record of the waybill input (17 texts for a header, 4 for an item; a
// rejected record may hold another count).
using InputRecord = std::vector<std::string>;

// Code page of the run's single-byte texts: 437 until the SQL reader
// switches the run to 850.
enum class CodePage { k437 = 437, k850 = 850 };

struct Settings {
  // Start-up.
  bool LDEBUG = false;
  std::string CVERSION;
  HostVersion AOSINFO;
  std::string CPTOVTADEFAULT;
  std::string CPARTOTAL;
  // Positions 1..14 live at index 0..13; a missing position is nullopt.
  // Fields after the 14th stay in the list and are never read.
  std::vector<std::optional<std::string>> APARAM;

  // From the parameter list.
  int NMODO = 0;
  std::string CTIPOSERVIDOR = "H";
  std::string CCERTIFICADO;
  bool LSILENCIOSO = true;
  std::string CPATHIN;
  std::string CPATHOUT;
  std::string CCERTIFICADOPASSWORD;
  bool LXMLDIFERENCIADO = true;
  std::string CTIPOCONEX = "CSV";
  std::string CCUITPROPIO;

  // Command flags.
  bool LGENERAR = false;
  bool LAUTORIZAR = false;
  bool LDENEGAR = false;
  bool LACEPTAR = false;
  bool LANULAR = false;
  bool LEMITIR = false;
  bool LMODIFICARVIAJE = false;
  bool LINFORMARCONTINGEN = false;
  bool LCONSULTARULTIMO = false;
  bool LCONSULTARREMITO = false;
  bool LCONSULTARTABLAS = false;
  bool LCONSULTARCARNE = false;
  bool LCONSULTARDOMICILIO = false;
  bool LCONSULTARRECEPTORES = false;
  bool LLISTADO1 = false;
  bool LLISTADO2 = false;
  bool LLISTADO3 = false;

  // Run files.
  std::string CPATHTICKET;
  std::string CWSNEGURL;
  std::string CWSAAURL;
  std::string CSERVICIOWEB;
  std::string CIDUNICO;
  std::string CDESTINATIONDN;
  std::string CSOURCE;
  std::vector<InputRecord> ACABENT;
  std::vector<InputRecord> ACABITE;
  std::string CFILECABECERA;
  std::string CFILEITEM;
  std::string CFILEDATABASE;
  std::string CFILEINI;
  std::string CFILESALIDA;
  std::string CFILEERROR;
  std::string CFILEXMLENVIADO;
  std::string CFILEXMLRECIBIDO;
  std::string CFILEXMLREQUEST;
  std::string CFILEXMLREQUESTFIRMADO;
  std::string CFILEXMLRESPONSE;

  // SQL source connection (set by the SQL reader).
  std::string CIP;
  long NPORT = 0;
  std::string CPORT;
  std::string CUSER;
  std::string CPASS;
  std::string CSTRINGCONN;
  long NCONEXION = 0;

  // The run's code page, and whether the toolkit texts (INI failures,
  // runtime error log) are Spanish; the SQL reader switches both.
  CodePage codepage = CodePage::k437;
  bool spanish = false;
};

class OdbcConnection;  // input/odbc.h

// Everything a routine of the run can reach: the operating system, the
// message boxes and the settings. Owned by MAIN for the whole run.
struct RunContext {
  RunContext(Env* e) : env(e), ui(e) {}
  Env* env;
  Messages ui;
  Settings s;
  // The database connection of an SQL source, opened by the SQL reader
  // (input/sql_reader.h) and kept for the rest of the run so that the
  // result-table writer (input/result_table.h) can use it; empty for a CSV
  // source. It closes when the run ends or a runtime error ends the process.
  std::shared_ptr<OdbcConnection> sql;
};

}  // namespace vexorec

#endif  // VEXOREC_RUN_SETTINGS_H_
