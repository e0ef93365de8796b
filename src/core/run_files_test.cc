// SPDX-License-Identifier: Apache-2.0
#include "core/run_files.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

// Checks every file name the run builds against the full path it should have. Nothing is opened or
// written, since the functions only join strings, so the folders "/in/" and "/out/" need not
// exist; they end in "/" because the functions expect completed folders. The first test calls the
// functions that take the settings or a folder, and the second runs NameRunFiles twice on one
// Settings to see how the source type decides which input names are filled.
TEST(RunFilesTest, NamesInTheirFolders) {
  Settings s;
  s.paths.input_folder = "/in/";
  s.paths.output_folder = "/out/";
  // CertificateFilesBase takes the server type from here and gives "_prod". The ticket functions
  // take theirs as an argument, so the rows with "p" and "H" expect "_test" in spite of this
  // value.
  s.params.server_type = "P";
  const std::string cuit = "20123456789";
  const std::pair<std::string, std::string> cases[] = {
      {StandardRequestFile(s, cuit), "/in/pedidorec_20123456789.xml"},
      {StandardResponseFile(s, cuit), "/in/respuestarec_20123456789.xml"},
      {TableRequestFile(s, "categorias", cuit), "/in/pedido_categorias_20123456789.xml"},
      {TableResponseFile(s, "categorias", cuit), "/in/respuesta_categorias_20123456789.xml"},
      {LookupRequestFile(s, "tipos_", cuit), "/in/pedido_tipos_20123456789.xml"},
      {LookupResponseFile(s, "tipos_", cuit), "/in/respuesta_tipos_20123456789.xml"},
      {RecoveryRequestFile(s, cuit), "/in/pedidorecuperacion_20123456789.xml"},
      {RecoveryResponseFile(s, cuit), "/in/respuestarecuperacion_20123456789.xml"},
      {ContingencyTextFile(s), "/in/vexocont.txt"},
      {CertificateFilesBase(s, cuit), "/in/20123456789_prod"},
      {QrImageFile(s, "0001", "00000042"), "/out/995_0001_00000042.jpg"},
      {TableOutputFile(s, "vexorec_categorias.csv"), "/out/vexorec_categorias.csv"},
      {LookupOutputFile(s, "vexorec_tipos_", "7"), "/out/vexorec_tipos_7.csv"},
      {TicketFile(s, cuit, "P"), "/out/vexorec_20123456789_prod.tkt"},
      {TicketFile(s, cuit, "p"), "/out/vexorec_20123456789_test.tkt"},
      {TicketFileName("", cuit, "H"), "vexorec_20123456789_test.tkt"},
      {LegacyTlsSessionFile(s, cuit, "P"), "/out/vexorec_20123456789_prod.tls"},
      {TlsSessionFileName("", cuit, "H"), "vexorec_20123456789_test.tls"},
      {PendingCallFileOf(s, "k"), "/out/vexopend_k.txt"},
      {FolderLockFile(s), "/out/vexorec.lock"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(name, expected);
}

TEST(RunFilesTest, RunFilesOfEachSource) {
  Settings s;
  s.paths.input_folder = "/in/";
  s.paths.output_folder = "/out/";
  s.params.positions.resize(14);
  // Index 12 is position 13. The blanks around the name must go, so "  datos.mdb " becomes
  // "/in/datos.mdb".
  s.params.positions[12] = "  datos.mdb ";
  s.params.source_type = "ACCESS";
  // A leftover CSV name must be emptied for an SQL source.
  s.files.header_csv = "stale";
  NameRunFiles(s);
  EXPECT_EQ(s.files.database, "/in/datos.mdb");
  EXPECT_EQ(s.files.header_csv, "");
  EXPECT_EQ(s.files.ini, "/in/vexorec.ini");
  EXPECT_EQ(s.files.result, "/out/vexocae.csv");
  EXPECT_EQ(s.files.error, "/out/vexoerro.txt");
  EXPECT_EQ(s.files.observations, "/out/vexoobse.txt");
  EXPECT_EQ(s.files.signed_request_xml, "/out/xmlrequestfirmado.xml");
  s.params.source_type = "CSV";
  // The second call works on the names the first one left, so the database name must be cleared
  // again.
  NameRunFiles(s);
  EXPECT_EQ(s.files.header_csv, "/in/vexocabe.csv");
  EXPECT_EQ(s.files.items_csv, "/in/vexoitem.csv");
  EXPECT_EQ(s.files.database, "");
}

}  // namespace
}  // namespace vexorec
