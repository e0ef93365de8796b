// SPDX-License-Identifier: Apache-2.0
// Run-wide settings: the values every routine of a run may read, created at
// start and passed down inside the run context, grouped by what they are.
#ifndef VEXOREC_CORE_SETTINGS_H_
#define VEXOREC_CORE_SETTINGS_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/env.h"
#include "core/endpoints.h"
#include "core/reporter.h"

namespace vexorec {

// One record of the waybill input (17 texts for a header, 4 for an item; a
// rejected record may hold another count).
using InputRecord = std::vector<std::string>;

// Code page of the run's single-byte texts: 437 until the SQL reader
// switches the run to 850.
enum class CodePage { k437 = 437, k850 = 850 };

// What the parameter list says, and the list itself.
struct Parameters {
  // The arguments joined, and positions 1..14 at index 0..13 (a missing
  // position is nullopt; fields after the 14th stay and are never read).
  std::string joined;
  std::vector<std::optional<std::string>> positions;

  int mode = 0;                   // 0 testing, 1 production
  std::string server_type = "H";  // "H" testing, "P" production
  std::string certificate;
  std::string certificate_password;
  bool silent = true;
  // Request and response files carry the operation in their names.
  bool distinct_xml_names = true;
  std::string source_type = "CSV";  // "CSV", "MYSQL", "MSSQL" or "ACCESS"
};

// The run's folders, each ending in "/" when longer than one character.
struct Paths {
  std::string input_folder;
  std::string output_folder;
};

// The files a run reads and leaves, named once the folders are known.
struct RunFiles {
  std::string header_csv;  // vexocabe.csv
  std::string items_csv;   // vexoitem.csv
  std::string database;    // an SQL source's database file
  std::string ini;         // vexorec.ini
  std::string result;      // vexocae.csv
  std::string error;       // vexoerro.txt
  // vexoobse.txt: AFIP's events and observations of the answers.
  std::string observations;
  // Files of an earlier run's layout, deleted at start.
  std::string sent_xml;
  std::string received_xml;
  std::string request_xml;
  std::string signed_request_xml;
  std::string response_xml;
};

// The waybill input: header records (the first one is used) and items.
struct WaybillInput {
  std::vector<InputRecord> headers;
  std::vector<InputRecord> items;
};

// The SQL source's connection, set by the SQL reader.
struct DatabaseConnection {
  std::string ip;
  long port_number = 0;
  std::string port;
  std::string user;
  std::string password;
  std::string connection_string;
  long connected = 0;  // 1 once the connection is open
};

struct Settings {
  bool debug = false;  // DEBUG=SI
  std::string version;
  HostVersion host_version;
  std::string default_punto_emision;  // vexoptovtarec
  // VEXOREC_PASSWORD_FILE: the file whose first line is the certificate
  // password when position 7 is empty.
  std::string password_file;
  std::string issuer_cuit;
  // Why the run's login at WSAA failed, when the ERP can act on it (the
  // certificate refused the password, the server is the other mode's, no
  // connection): told in the error line after "PROBLEMAS CON EL TICKET DE
  // ACCESO". Empty otherwise.
  std::string login_failure;

  Parameters params;
  Paths paths;
  RunFiles files;
  // Set once by the run before its operation (core/endpoints.h).
  Endpoints endpoints;
  WaybillInput input;
  DatabaseConnection database;

  // The run's code page, and whether the toolkit texts (INI failures,
  // runtime error log) are Spanish; the SQL reader switches both.
  CodePage codepage = CodePage::k437;
  bool spanish = false;
};

class OdbcConnection;  // input/odbc.h

// Everything a routine of the run can reach: the operating system, the
// reporter of boxes, questions and result and error lines, and the
// settings. Owned by RunVexorec for the whole run (run/run_reporter.h,
// ReportedRun).
struct RunContext {
  RunContext(Env* e, Reporter& r) : env(e), report(r) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;
  Env* env;
  Reporter& report;
  Settings s;
  // The database connection of an SQL source, opened by the SQL reader
  // (input/sql_reader.h) and kept for the rest of the run so that the
  // result-table writer (rec/result_table.h) can use it; empty for a CSV
  // source. It closes when the run ends or a runtime error ends the process.
  std::shared_ptr<OdbcConnection> sql;
  // The certificate file's bytes once read (core/certificate_file.h:
  // CertificateBytes is the one way to them).
  struct CertificateFile {
    bool read = false;
    bool readable = false;
    std::string bytes;
  };
  CertificateFile certificate_file;
  // The records of calls that changed a waybill (rec/recovery.h) whose
  // outcome this run reports: removed only once all of it is written
  // (SettlePendingCalls), so that a run killed before then leaves the
  // record for the next run to resolve.
  std::vector<std::string> settled_calls;
  // Set when a call that changes a waybill was not sent because a file at
  // its record's name is not the user's own: the run ends with status 2.
  bool refused_foreign_record = false;
};

}  // namespace vexorec

#endif  // VEXOREC_CORE_SETTINGS_H_
