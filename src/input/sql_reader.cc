// SPDX-License-Identifier: Apache-2.0
#include "input/sql_reader.h"

#include <cstdio>
#include <iterator>

#include "base/codepage.h"
#include "base/path.h"
#include "core/exit_cleanup.h"
#include "core/output_files.h"
#include "core/params.h"
#include "input/ini_file.h"
#include "input/input_record.h"
#include "input/odbc.h"
#include "input/unregistered_receiver.h"

namespace vexorec {

namespace {

// Seconds a driver gets to establish the connection.
constexpr long kLoginTimeoutSeconds = 30;

// The address used when the INI file names none: this machine, over TCP so
// that the port applies.
constexpr char kLocalMachine[] = "127.0.0.1";
constexpr char kDefaultUser[] = "root";
// The default password of the ERPs' database installations.
constexpr char kDefaultPassword[] = "vup3ko";

enum class Kind { kNumber, kText, kUpperText };

struct ColumnRule {
  const char* name;
  Kind kind;
};

constexpr ColumnRule kHeaderColumns[] = {
    {"CATEMISOR", Kind::kNumber},       {"PROEMISION", Kind::kNumber},
    {"CUITTITULAR", Kind::kNumber},     {"CUITDEPOSIT", Kind::kNumber},
    {"TIPORECEPTOR", Kind::kUpperText}, {"CARACRECEPTOR", Kind::kNumber},
    {"CUITRECEPTOR", Kind::kNumber},    {"CODDOMORIGEN", Kind::kNumber},
    {"CODDOMDESTINO", Kind::kNumber},   {"CUITTRANSPORTISTA", Kind::kNumber},
    {"CUITCONDUCTOR", Kind::kNumber},   {"FECHAINIVIAJE", Kind::kText},
    {"DISTANCIA", Kind::kNumber},       {"PATENTE", Kind::kUpperText},
    {"IDUNICO", Kind::kNumber},         {"TIPOMOVIM", Kind::kUpperText},
    {"IMPORTE", Kind::kUpperText},
};

// Header positions 18 to 24 (input/unregistered_receiver.h): optional as a
// group, read when the table has the first of them.
constexpr ColumnRule kUnregisteredReceiverColumns[] = {
    {"DOCRECEPTOR", Kind::kNumber}, {"DENOMRECEPTOR", Kind::kText},  {"CALLEDESTINO", Kind::kText},
    {"NRODESTINO", Kind::kText},    {"CPDESTINO", Kind::kUpperText}, {"LOCDESTINO", Kind::kText},
    {"PCIADESTINO", Kind::kNumber},
};
static_assert(std::size(kHeaderColumns) + std::size(kUnregisteredReceiverColumns) ==
              kHeaderFieldsWithReceiver);

constexpr ColumnRule kItemColumns[] = {
    {"CODPRODUCTO", Kind::kText},
    {"TROPA", Kind::kNumber},
    {"KILOS", Kind::kNumber},
    {"UNIDADES", Kind::kNumber},
};

std::string Right10(long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10ld", n);
  return buf;
}

// The number of the leading digits of a text (0 when there are none).
long LeadingNumber(const std::string& text) {
  long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || n > 99999999) break;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The program's own folder, with its final separator.
std::string ProgramFolder(Env* env) { return FolderOf(env->ExecutablePath()); }

// The Access file: an absolute name as it is, a relative one inside the
// program's own folder.
std::string AccessFile(RunContext& run) {
  const std::string& name = run.s.files.database;
  return IsAbsolutePath(name) ? name : ProgramFolder(run.env) + name;
}

// Opens vexorec.ini, creating it empty when missing. When it can be neither
// read nor created, the toolkit's stop box is shown and the content stays
// empty, so every key takes its default. An existing file is never emptied.
std::string ReadIniFile(RunContext& run) {
  const std::string& name = run.s.files.ini;
  std::string content;
  bool ok = run.env->FileExists(name) ? run.env->ReadFile(name, &content, kIniFileLimit)
                                      : run.env->WriteFile(name, "", 0644);
  if (!ok) {
    const int error = run.env->LastFileError();
    run.report.Stop("No se pudo abrir el archivo \"" + name + "\". [" + std::to_string(error) + "]",
                    "Error");
    if (error == kDosFileTooLarge)
      run.report.ErrorLine(TooLargeText("ARCHIVO " + name, kIniFileLimit));
    content.clear();
  }
  return content;
}

void ReadConnectionSettings(RunContext& run, const std::string& source_type) {
  Settings& s = run.s;
  s.database.ip.clear();
  s.database.user.clear();
  s.database.password.clear();
  s.database.port_number = 0;
  const std::string default_port =
      source_type == "MSSQL" ? "1433" : (source_type == "ACCESS" ? "" : "3306");
  IniFile ini(ReadIniFile(run));
  s.database.ip = ini.GetOr("CONEXION", "IP", kLocalMachine);
  s.database.port_number = LeadingNumber(ini.GetOr("CONEXION", "PUERTO", default_port));
  s.database.user = ini.GetOr("CONEXION", "USUARIO", kDefaultUser);
  s.database.password = ini.GetOr("CONEXION", "PASSWORD", kDefaultPassword);
  // A port wider than its 4-character field keeps all its digits.
  s.database.port = std::to_string(s.database.port_number);
}

std::string ConnectionString(RunContext& run, const std::string& source_type) {
  const Settings& s = run.s;
  if (source_type == "ACCESS") {
    return "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + AccessFile(run) +
           ";UID=" + s.database.user + ";PWD=" + s.database.password;
  }
  const char* driver =
      source_type == "MSSQL" ? "SQL Server Native Client 11.0" : "MySQL ODBC 5.3 ANSI Driver";
  return std::string("DRIVER={") + driver + "};DATABASE=" + s.files.database +
         ";SERVER=" + s.database.ip + ";port=" + s.database.port + ";UID=" + s.database.user +
         ";PWD=" + s.database.password + ";";
}

// A warning box and the same text as an error line; the detail, when
// there is one, goes on a second line of the box and after a blank in the
// error line.
bool Refuse(RunContext& run, const std::string& what, const std::string& detail = "") {
  run.report.Warn(detail.empty() ? what : what + "\r\n" + detail, run.s.version);
  run.report.ErrorLine(detail.empty() ? what : what + " " + detail);
  return false;
}

bool RunQuery(RunContext& run, const char* table, OdbcRows* rows) {
  const std::string sql = std::string("select * from ") + table;
  OdbcError error;
  if (run.sql->Query(sql, {}, rows, &error)) return true;
  return Refuse(run, "ERROR EN CONSULTA SQL: " + sql, Right10(error.native) + " " + error.text);
}

// Appends the columns of `rules` of one row to `record`; false (reported)
// when a column is missing.
template <size_t N>
bool AppendColumns(RunContext& run, const char* table, const OdbcRows& rows, size_t row,
                   const ColumnRule (&rules)[N], InputRecord* record) {
  for (const ColumnRule& rule : rules) {
    int column = rows.ColumnIndex(rule.name);
    if (column < 0) {
      return Refuse(run, std::string("FALTA COLUMNA ") + rule.name + " EN TABLA " + table);
    }
    const std::optional<std::string>& value = rows.At(row, column);
    std::string text;
    if (value) {
      text = FromDatabaseText(*value, run.sql->text_charset(), run.s);
      text = rule.kind == Kind::kNumber ? WholeNumberText(text) : Trim(text);
      if (rule.kind == Kind::kUpperText) text = UpperInCodePage(text, RunCharset(run.s));
    }
    record->push_back(std::move(text));
  }
  return true;
}

// The record of one row; false (reported) when a column is missing.
template <size_t N>
bool BuildRecord(RunContext& run, const char* table, const OdbcRows& rows, size_t row,
                 const ColumnRule (&rules)[N], InputRecord* record) {
  record->clear();
  return AppendColumns(run, table, rows, row, rules, record);
}

// The header record of the first row: the 17 columns every table has, then
// the receiver outside the registry when the table has its columns (all of
// them: a table with only some is refused, naming the first missing).
bool BuildHeader(RunContext& run, const OdbcRows& rows, InputRecord* header) {
  if (!BuildRecord(run, "vexocabe", rows, 0, kHeaderColumns, header)) return false;
  if (rows.ColumnIndex(kUnregisteredReceiverColumns[0].name) < 0) return true;
  return AppendColumns(run, "vexocabe", rows, 0, kUnregisteredReceiverColumns, header);
}

}  // namespace

std::string MaskPassword(const std::string& connection_string) {
  std::string upper = Upper(connection_string);
  size_t key = upper.find("PWD=");
  if (key == std::string::npos) return connection_string;
  size_t start = key + 4;
  size_t end = connection_string.find(';', start);
  if (end == std::string::npos) end = connection_string.size();
  return connection_string.substr(0, start) + "****" + connection_string.substr(end);
}

bool ConnectSqlSource(RunContext& run, const std::string& source_type) {
  Settings& s = run.s;
  s.spanish = true;
  s.codepage = CodePage::k850;
  ReadConnectionSettings(run, source_type);
  const bool access = source_type == "ACCESS";
  // A server database is no file on this platform: a missing one is told by
  // the connection failure. An Access database is a file.
  if (access && !run.env->FileExists(AccessFile(run))) {
    run.report.Warn("DATABASE " + AccessFile(run) + " INEXISTENTE...", s.version);
    return false;
  }
  s.database.connection_string = ConnectionString(run, source_type);
  if (s.debug)
    run.report.Inform("TIPO DE CONEXION: " + MaskPassword(s.database.connection_string), "");
  OdbcError error;
  std::unique_ptr<OdbcConnection> conn =
      OdbcConnection::Connect(s.database.connection_string, kLoginTimeoutSeconds, &error);
  if (!conn) {
    s.database.connected = 0;
    const std::string what =
        access ? "NO SE PUEDE CONECTAR A ACCESS " : "NO SE PUEDE CONECTAR AL SERVIDOR SQL ";
    const std::string detail = Right10(error.native) + " " + error.text;
    run.report.Warn(what + "\r\n" + detail, s.version);
    run.report.ErrorLine(what + detail);
    return false;
  }
  // The MariaDB driver exchanges texts in UTF-8 whatever the tables hold;
  // the other drivers' texts are taken as the run's own bytes.
  if (source_type != "MSSQL" && !access) conn->set_text_charset("UTF-8");
  run.sql = std::move(conn);
  s.database.connected = 1;
  std::weak_ptr<OdbcConnection> weak = run.sql;
  SetExitCleanup([weak] {
    if (std::shared_ptr<OdbcConnection> open = weak.lock()) open->Close();
  });
  return true;
}

bool ReadSqlInput(RunContext& run, const std::string& source_type) {
  if (!ConnectSqlSource(run, source_type)) return false;
  OdbcRows header_rows, item_rows, result_rows;
  if (!RunQuery(run, "vexocabe", &header_rows) || !RunQuery(run, "vexoitem", &item_rows) ||
      !RunQuery(run, "vexocae", &result_rows)) {
    return false;
  }
  if (header_rows.size() == 0) return Refuse(run, "TABLA vexocabe SIN REGISTROS");
  InputRecord header;
  if (!BuildHeader(run, header_rows, &header)) return false;
  run.s.input.headers.push_back(std::move(header));
  for (size_t row = 0; row < item_rows.size(); ++row) {
    InputRecord item;
    if (!BuildRecord(run, "vexoitem", item_rows, row, kItemColumns, &item)) return false;
    run.s.input.items.push_back(std::move(item));
  }
  return RefuseUnsendable(run, run.s.input.headers, "TABLA vexocabe", "REGISTRO") &&
         RefuseUnsendable(run, run.s.input.items, "TABLA vexoitem", "REGISTRO");
}

}  // namespace vexorec
