// SPDX-License-Identifier: Apache-2.0
#include "core/run_files.h"

#include "core/params.h"

namespace vexorec {

namespace {

// Builds the names of the files a run reads and writes. A folder is put before the name as it
// stands, with no separator added, so its value has to end in one; an empty folder gives a bare
// name. NameRunFiles stores the fixed names in s.files and needs the folders and the source type
// that ApplyParameters sets. The other routines compute a name at each call from the settings and
// the keys they are given, and touch no disk.
std::string InInput(const Settings& s, std::string_view name) {
  return s.paths.input_folder + std::string(name);
}

std::string InOutput(const Settings& s, std::string_view name) {
  return s.paths.output_folder + std::string(name);
}

}  // namespace

void NameRunFiles(Settings& s) {
  // Cleared first because each branch below fills only its own names: a CSV run has no database,
  // the other types have no CSV files, and a repeated call leaves no old name behind.
  s.files.header_csv.clear();
  s.files.items_csv.clear();
  s.files.database.clear();
  if (s.params.source_type == "CSV") {
    s.files.header_csv = InInput(s, "vexocabe.csv");
    s.files.items_csv = InInput(s, "vexoitem.csv");
  } else {
    // Position 13 has no default, so when it is missing this is the input folder alone.
    s.files.database = InInput(s, Trim(Position(s, 13)));
  }
  s.files.ini = InInput(s, "vexorec.ini");
  s.files.result = InOutput(s, "vexocae.csv");
  s.files.error = InOutput(s, "vexoerro.txt");
  s.files.observations = InOutput(s, "vexoobse.txt");
  s.files.sent_xml = InOutput(s, "pedido.xml");
  s.files.received_xml = InOutput(s, "respuesta.xml");
  s.files.request_xml = InOutput(s, "xmlrequest.xml");
  s.files.signed_request_xml = InOutput(s, "xmlrequestfirmado.xml");
  s.files.response_xml = InOutput(s, "xmlresponse.xml");
}

std::string StandardRequestFile(const Settings& s, const std::string& cuit) {
  // Request and response both go to the input folder, unlike request_xml and response_xml above.
  return InInput(s, "pedidorec_" + cuit + ".xml");
}

std::string StandardResponseFile(const Settings& s, const std::string& cuit) {
  return InInput(s, "respuestarec_" + cuit + ".xml");
}

std::string TableRequestFile(const Settings& s, std::string_view xml_name,
                             const std::string& cuit) {
  // An underscore stands between xml_name and cuit: "X" and "20" give pedido_X_20.xml.
  return InInput(s, "pedido_" + std::string(xml_name) + "_" + cuit + ".xml");
}

std::string TableResponseFile(const Settings& s, std::string_view xml_name,
                              const std::string& cuit) {
  return InInput(s, "respuesta_" + std::string(xml_name) + "_" + cuit + ".xml");
}

std::string LookupRequestFile(const Settings& s, std::string_view xml_name,
                              const std::string& cuit) {
  // No underscore before cuit here, so "X" and "20" give pedido_X20.xml, a different file from the
  // table's.
  return InInput(s, "pedido_" + std::string(xml_name) + cuit + ".xml");
}

std::string LookupResponseFile(const Settings& s, std::string_view xml_name,
                               const std::string& cuit) {
  return InInput(s, "respuesta_" + std::string(xml_name) + cuit + ".xml");
}

std::string RecoveryRequestFile(const Settings& s, const std::string& cuit) {
  return InInput(s, "pedidorecuperacion_" + cuit + ".xml");
}

std::string RecoveryResponseFile(const Settings& s, const std::string& cuit) {
  return InInput(s, "respuestarecuperacion_" + cuit + ".xml");
}

std::string ContingencyTextFile(const Settings& s) { return InInput(s, "vexocont.txt"); }

std::string CertificateFilesBase(const Settings& s, const std::string& cuit) {
  // A base without an extension. Any server type other than "P" counts as test.
  return InInput(s, cuit + (s.params.server_type == "P" ? "_prod" : "_test"));
}

std::string QrImageFile(const Settings& s, std::string_view first, std::string_view number) {
  return InOutput(s, "995_" + std::string(first) + "_" + std::string(number) + ".jpg");
}

std::string TableOutputFile(const Settings& s, std::string_view name) { return InOutput(s, name); }

std::string LookupOutputFile(const Settings& s, std::string_view prefix, std::string_view key) {
  return InOutput(s, std::string(prefix) + std::string(key) + ".csv");
}

std::string TicketFileName(const std::string& folder, const std::string& cuit,
                           const std::string& server_type) {
  // Both endings close with a three-letter extension, which TlsSessionFileName relies on.
  return folder + "vexorec_" + cuit + (server_type == "P" ? "_prod.tkt" : "_test.tkt");
}

std::string TicketFile(const Settings& s, const std::string& cuit, const std::string& server_type) {
  // The server type comes from the caller, not from s.params, so the two may differ.
  return TicketFileName(s.paths.output_folder, cuit, server_type);
}

std::string TlsSessionFileName(const std::string& folder, const std::string& cuit,
                               const std::string& server_type) {
  std::string name = TicketFileName(folder, cuit, server_type);
  // Swaps only the last three characters: vexorec_20_test.tkt becomes vexorec_20_test.tls, so the
  // two names stay parallel.
  return name.replace(name.size() - 3, 3, "tls");
}

std::string LegacyTlsSessionFile(const Settings& s, const std::string& cuit,
                                 const std::string& server_type) {
  return TlsSessionFileName(s.paths.output_folder, cuit, server_type);
}

std::string PendingCallFileOf(const Settings& s, std::string_view key) {
  // The key goes into the name unchanged, so distinct keys give distinct files.
  return InOutput(s, "vexopend_" + std::string(key) + ".txt");
}

// Carries neither cuit nor server type: runs that share an output folder get the same lock name.
std::string FolderLockFile(const Settings& s) { return InOutput(s, "vexorec.lock"); }

}  // namespace vexorec
