// SPDX-License-Identifier: Apache-2.0
// The run's files: every name built from the input or the output folder is
// built here, so that where a file goes is read and changed in one place.
// The folders are the completed ones (Paths: ending in "/" when longer than
// one character). Names of the user's private folder (the session file,
// the shared ticket store) are not the run's and live with their owners.
#ifndef VEXOREC_CORE_RUN_FILES_H_
#define VEXOREC_CORE_RUN_FILES_H_

#include <string>
#include <string_view>

#include "core/settings.h"

namespace vexorec {

// Fills s.files: in the input folder "vexocabe.csv" and "vexoitem.csv" (a
// CSV source; else the SQL source's database file, position 13 without
// surrounding spaces) and "vexorec.ini"; in the output folder "vexocae.csv",
// "vexoerro.txt", "vexoobse.txt" and the files of an earlier layout deleted
// at start ("pedido.xml", "respuesta.xml", "xmlrequest.xml",
// "xmlrequestfirmado.xml", "xmlresponse.xml").
void NameRunFiles(Settings& s);

// The standard exchange files: input folder + "pedidorec_" /
// "respuestarec_" + cuit + ".xml".
std::string StandardRequestFile(const Settings& s, const std::string& cuit);
std::string StandardResponseFile(const Settings& s, const std::string& cuit);

// A reference table's exchange files: input folder + "pedido_" /
// "respuesta_" + xml_name + "_" + cuit + ".xml".
std::string TableRequestFile(const Settings& s, std::string_view xml_name, const std::string& cuit);
std::string TableResponseFile(const Settings& s, std::string_view xml_name,
                              const std::string& cuit);

// A lookup's exchange files: input folder + "pedido_" / "respuesta_" +
// xml_name + cuit + ".xml" (xml_name carries its own separator).
std::string LookupRequestFile(const Settings& s, std::string_view xml_name,
                              const std::string& cuit);
std::string LookupResponseFile(const Settings& s, std::string_view xml_name,
                               const std::string& cuit);

// The recovery query's exchange files: input folder +
// "pedidorecuperacion_" / "respuestarecuperacion_" + cuit + ".xml".
std::string RecoveryRequestFile(const Settings& s, const std::string& cuit);
std::string RecoveryResponseFile(const Settings& s, const std::string& cuit);

// Input folder + "vexocont.txt": the contingency's observation.
std::string ContingencyTextFile(const Settings& s);

// The derived certificate files' common start: input folder + cuit +
// "_prod" (server type "P") or "_test"; ".crt", ".key" and ".source" follow.
std::string CertificateFilesBase(const Settings& s, const std::string& cuit);

// Output folder + "995_" + first + "_" + number + ".jpg": a waybill's QR
// image. The callers pad the two parts as each names its images.
std::string QrImageFile(const Settings& s, std::string_view first, std::string_view number);

// Output folder + `name`: a reference table's output file.
std::string TableOutputFile(const Settings& s, std::string_view name);

// Output folder + prefix + key + ".csv": a lookup's output file.
std::string LookupOutputFile(const Settings& s, std::string_view prefix, std::string_view key);

// `folder` + "vexorec_" + CUIT + "_prod.tkt" for server type "P", else
// "_test.tkt": the access ticket (the run's is in the output folder).
std::string TicketFileName(const std::string& folder, const std::string& cuit,
                           const std::string& server_type);
std::string TicketFile(const Settings& s, const std::string& cuit, const std::string& server_type);

// The TLS-session file an earlier version kept beside the ticket:
// TicketFileName's name with ".tls" for ".tkt".
std::string TlsSessionFileName(const std::string& folder, const std::string& cuit,
                               const std::string& server_type);
std::string LegacyTlsSessionFile(const Settings& s, const std::string& cuit,
                                 const std::string& server_type);

// Output folder + "vexopend_" + key + ".txt": the record of a call whose
// answer is awaited (rec/pending_call.h builds the key).
std::string PendingCallFileOf(const Settings& s, std::string_view key);

// Output folder + "vexorec.lock": the file whose lock the run holds.
std::string FolderLockFile(const Settings& s);

}  // namespace vexorec

#endif  // VEXOREC_CORE_RUN_FILES_H_
