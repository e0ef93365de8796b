// SPDX-License-Identifier: Apache-2.0
#include "input/csv_reader.h"

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "input/input_record.h"
#include "run/run_reporter.h"

namespace vexorec {
namespace {

// A header record of 17 fields, 95 bytes with its line end.
const std::string kHeader17 =
    "1,5,20111111112,,RC,1,20222222223,1,2,20333333334,,20220511,100,AB123CD,123456789012345,V,"
    "150.50\r\n";
// Both records have four fields: the three commas after A02 make three empty ones, which the count
// accepts.
const std::string kItems = "A01,123456,1234.5,10\r\nA02,,,\r\n";

// The parts of a shown box that the cases compare; the test copies each recorded box into one of
// these.
struct Box {
  BoxKind kind;
  std::string caption;
  std::string text;
  bool operator==(const Box& o) const {
    return kind == o.kind && caption == o.caption && text == o.text;
  }
};

// GoogleTest prints a mismatched box through this operator. The kind is a scoped enum with no
// stream output of its own, hence the cast to a number.
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << static_cast<int>(b.kind) << " [" << b.caption << "] " << b.text;
}

// Expects the fixed upper-case name the box shows, while the error line of the same problem gives
// the path, as in "vexocabe.csv".
std::string MissingLineEndText(const std::string& file) {
  return "FALTA CARACTER DE FIN DE LINEA EN ARCHIVO \"" + file +
         "\".\r\n\r\nCADA REGISTRO DEBE FINALIZAR CON UN CARACTER DE FIN DE LINEA,\r\n"
         "HABITUALMENTE CHR(10)+CHR(13).\r\nhttps://en.wikipedia.org/wiki/Newline";
}

// The fields of a header line without its line end, split at commas.
InputRecord Fields(std::string line) {
  // Starting with one field makes n commas give n + 1 fields, as the reader does.
  InputRecord fields(1);
  for (char c : line) {
    // Stops at the first CR or LF and leaves quotes in place, so it suits only plain one-line
    // headers without quotes.
    if (c == '\r' || c == '\n') break;
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// At 88 bytes it passes the minimum size, so it is the field count that refuses it.
const std::string kHeader15 =
    "1,5,20111111112,,RC,1,20222222223,1,2,20333333334,,20220511,100,AB123CD,12345678901234\r\n";
// The last two bytes, CR LF, are cut before the extra field is added and then put back. The
// strings built from kHeader17 must stay below it, since globals of one source file are
// initialised in the order they are defined.
const std::string kHeader18 = kHeader17.substr(0, kHeader17.size() - 2) + ",X\r\n";
// With the seven fields of a receiver outside the registry (and one field
// fewer or more).
const std::string kReceiverFields = ",28765432,Juan Perez,Calle 7,1234,B1900,La Plata,1";
// 17 fields plus the seven that follow the leading comma of kReceiverFields make 24.
const std::string kHeader24 = kHeader17.substr(0, kHeader17.size() - 2) + kReceiverFields + "\r\n";
// Cutting at the last comma drops the final field together with the line end, which is added
// again.
const std::string kHeader23 = kHeader24.substr(0, kHeader24.rfind(',')) + "\r\n";
const std::string kHeader25 = kHeader24.substr(0, kHeader24.size() - 2) + ",X\r\n";
// Well-formed 17-field records of 69 and 70 bytes, line end included.
const std::string kHeader69 =
    "1,5,20111111112,,R,1,20222222223,1,2,20333333334,,2022051,1,A,1,V,0\r\n";
// One byte longer than kHeader69 ("RC" for "R"), so the two stand on either side of the 70-byte
// minimum.
const std::string kHeader70 =
    "1,5,20111111112,,RC,1,20222222223,1,2,20333333334,,2022051,1,A,1,V,0\r\n";

// One input and everything ReadCsvInput must leave behind: its result, the boxes in order, the
// beeps, the error file and the records kept.
struct Case {
  const char* name;
  std::optional<std::string> header;  // nullopt: no file.
  // nullopt and "" are different cases: a missing item file is reported as lacking a line end, an
  // empty one as having no goods.
  std::optional<std::string> items;
  std::string ptovta;
  bool debug;
  bool result;
  std::vector<Box> boxes;
  // Compared apart from the boxes because not every warning beeps: size, emptiness and a missing
  // line end do, a wrong field count does not.
  int beeps;
  // The whole file, line ends included; "" when no error line was written.
  std::string error_file;
  // Stays 0 when the size check refuses the file before it is parsed, but is 1 when a record was
  // parsed and then refused for its field count.
  size_t header_records;
  // 0 whenever the header is refused, since the items are then not read. A refused item file keeps
  // all its records: an extra empty line after two items gives 3.
  size_t item_records;
};

// The run's version, which is the caption of the warnings; the field listings have the file's name
// as caption instead.
const std::string kV = "VX 1.0";
const std::string kCountHeader =
    "CANTIDAD INCORRECTA DE CAMPOS EN VEXOCABE.CSV\r\n\r\nDEBEN SER 16 O MAS CAMPOS";
const std::string kCountItem =
    "CANTIDAD INCORRECTA DE CAMPOS EN VEXOITEM.CSV\r\n\r\nDEBEN SER 04 CAMPOS";

// The header listings are computed with FieldListing, so they follow a change in its format, while
// the item listings are written out and would fail on one.
std::vector<Case> Cases() {
  const std::string header_listing16 = "DEBEN SER 16 O MAS CAMPOS\r\n";
  // Some literals below are split on purpose: in "\x01" "123CD" the digits would otherwise join
  // the hex escape. The item text with a NUL is given its length, 18, because a plain C string
  // would end at the NUL.
  return {
      {"accepted", kHeader17, kItems, "", false, true, {}, 0, "", 1, 2},
      {"70 bytes accepted", kHeader70, kItems, "", false, true, {}, 0, "", 1, 2},
      {"69 bytes refused by size even when well formed",
       kHeader69,
       kItems,
       "",
       false,
       false,
       {{BoxKind::kWarn, kV, "ARCHIVO vexocabe.csv CON TAMA\xD1O INCONSISTENTE"}},
       1,
       "ARCHIVO vexocabe.csv CON TAMA\xD1O INCONSISTENTE. NO PUEDE TENER UN REGISTRO DE CABECERA "
       "COMPLETO\r\n",
       0,
       0},
      {"15 fields",
       kHeader15,
       kItems,
       "",
       false,
       false,
       {{BoxKind::kWarn, kV, kCountHeader},
        {BoxKind::kWarn, "VEXOCABE.CSV", FieldListing(header_listing16, Fields(kHeader15))}},
       0,
       "ERROR EN CANTIDAD DE CAMPOS VEXOCABE.CSV\r\n",
       1,
       0},
      {"18 fields",
       kHeader18,
       kItems,
       "",
       false,
       false,
       {{BoxKind::kWarn, kV, kCountHeader},
        {BoxKind::kWarn, "VEXOCABE.CSV", FieldListing(header_listing16, Fields(kHeader18))}},
       0,
       "ERROR EN CANTIDAD DE CAMPOS VEXOCABE.CSV\r\n",
       1,
       0},
      {"24 fields accepted", kHeader24, kItems, "", false, true, {}, 0, "", 1, 2},
      {"23 fields",
       kHeader23,
       kItems,
       "",
       false,
       false,
       {{BoxKind::kWarn, kV, kCountHeader},
        {BoxKind::kWarn, "VEXOCABE.CSV", FieldListing(header_listing16, Fields(kHeader23))}},
       0,
       "ERROR EN CANTIDAD DE CAMPOS VEXOCABE.CSV\r\n",
       1,
       0},
      {"25 fields",
       kHeader25,
       kItems,
       "",
       false,
       false,
       {{BoxKind::kWarn, kV, kCountHeader},
        {BoxKind::kWarn, "VEXOCABE.CSV", FieldListing(header_listing16, Fields(kHeader25))}},
       0,
       "ERROR EN CANTIDAD DE CAMPOS VEXOCABE.CSV\r\n",
       1,
       0},
      {"header without final line end",
       kHeader17.substr(0, kHeader17.size() - 2),
       kItems,
       "",
       false,
       false,
       {{BoxKind::kWarn, kV, MissingLineEndText("VEXOCABE.CSV")}},
       1,
       "FALTA CARACTER DE FIN DE LINEA EN ARCHIVO vexocabe.csv. CADA REGISTRO DEBE TERMINAR EN "
       "CR LF O LF\r\n",
       0,
       0},
      {"header and items with LF line ends only",
       kHeader17.substr(0, kHeader17.size() - 2) + "\n",
       "A01,123456,1234.5,10\nA02,,,\n",
       "",
       false,
       true,
       {},
       0,
       "",
       1,
       2},
      {"item file missing",
       kHeader17,
       std::nullopt,
       "",
       false,
       false,
       {{BoxKind::kWarn, kV, MissingLineEndText("VEXOITEM.CSV")}},
       1,
       "FALTA CARACTER DE FIN DE LINEA EN ARCHIVO vexoitem.csv. CADA REGISTRO DEBE TERMINAR EN "
       "CR LF O LF\r\n",
       1,
       0},
      {"empty item file",
       kHeader17,
       "",
       "",
       false,
       false,
       {{BoxKind::kWarn, kV,
         "ARCHIVO vexoitem.csv VACIO: NO HAY MERCADERIAS\r\nDEBE TENER UN REGISTRO POR "
         "MERCADERIA"}},
       1,
       "ARCHIVO vexoitem.csv VACIO: NO HAY MERCADERIAS. DEBE TENER UN REGISTRO POR MERCADERIA\r\n",
       1,
       0},
      {"last item line without line end is not read",
       kHeader17,
       kItems + "A03,1,2,3",
       "",
       false,
       true,
       {},
       0,
       "",
       1,
       2},
      {"item file ending with an empty line",
       kHeader17,
       kItems + "\r\n",
       "",
       false,
       false,
       {{BoxKind::kWarn, kV, kCountItem},
        {BoxKind::kWarn, "VEXOITEM.CSV", "DEBEN SER 04 CAMPOS\r\n01 -> \r\n"}},
       0,
       "ERROR EN CANTIDAD DE CAMPOS VEXOITEM.CSV\r\n",
       1,
       3},
      {"the first wrong item is listed",
       kHeader17,
       kItems + "A03,1,2\r\nA04\r\n",
       "",
       false,
       false,
       {{BoxKind::kWarn, kV, kCountItem},
        {BoxKind::kWarn, "VEXOITEM.CSV",
         "DEBEN SER 04 CAMPOS\r\n01 -> A03\r\n02 -> 1\r\n03 -> 2\r\n"}},
       0,
       "ERROR EN CANTIDAD DE CAMPOS VEXOITEM.CSV\r\n",
       1,
       4},
      {"quoted 1,5 is two fields",
       kHeader17,
       "\"A01\",\"1,5\",7\r\n",
       "",
       false,
       true,
       {},
       0,
       "",
       1,
       1},
      // Bytes XML cannot carry would make the request unreadable to the
      // service; TAB and a lone CR are characters XML carries.
      {"control character in the header",
       "1,5,20111111112,,RC,1,20222222223,1,2,20333333334,,20220511,100,AB\x01"
       "123CD,1,V,"
       "150.50\r\n",
       kItems,
       "",
       false,
       false,
       {{BoxKind::kWarn, kV,
         "CARACTER DE CONTROL NO VALIDO (CODIGO 1) EN VEXOCABE.CSV LINEA 1 CAMPO 14\r\n"
         "NO SE ENVIA NADA A LA AFIP"}},
       0,
       "CARACTER DE CONTROL NO VALIDO EN VEXOCABE.CSV LINEA 1 CAMPO 14\r\n",
       1,
       0},
      {"NUL in the second item",
       kHeader17,
       std::string("A01,1,2,3\r\nA02,1,\0", 18) + "2,3\r\n",
       "",
       false,
       false,
       {{BoxKind::kWarn, kV,
         "CARACTER DE CONTROL NO VALIDO (CODIGO 0) EN VEXOITEM.CSV LINEA 2 CAMPO 3\r\n"
         "NO SE ENVIA NADA A LA AFIP"}},
       0,
       "CARACTER DE CONTROL NO VALIDO EN VEXOITEM.CSV LINEA 2 CAMPO 3\r\n",
       1,
       2},
      {"tab and lone carriage return are sent",
       kHeader17,
       "A01,1\t2,3\r4,5\r\n",
       "",
       false,
       true,
       {},
       0,
       "",
       1,
       1},
      {"debug listings before the checks",
       kHeader17,
       kItems,
       "",
       true,
       true,
       {{BoxKind::kWarn, "VEXOCABE.CSV", FieldListing(header_listing16, Fields(kHeader17))},
        {BoxKind::kWarn, "VEXOITEM.CSV",
         "DEBEN SER 04 CAMPOS\r\n01 -> A01\r\n02 -> 123456\r\n03 -> 1234.5\r\n04 -> 10\r\n"}},
       0,
       "",
       1,
       2},
  };
}

// Keeps one Env for all runs of a test; each run gets its own settings and reporter from Run.
class CsvReaderTest : public ::testing::Test {
 protected:
  // The read's result is ignored, so a file that was never written compares as "".
  std::string Read(const std::string& name) {
    std::string content;
    env.ReadFile(name, &content);
    return content;
  }

  // A run with the input files written as given.
  std::unique_ptr<ReportedRun> Run(const std::optional<std::string>& header,
                                   const std::optional<std::string>& items) {
    // Held by pointer because a RunContext cannot be copied, so a local one could not be returned
    // by value.
    auto run = std::make_unique<ReportedRun>(&env);
    run->s.version = kV;
    // Bare names, because the reader puts these paths unchanged into its boxes and error lines.
    run->s.files.header_csv = "vexocabe.csv";
    run->s.files.items_csv = "vexoitem.csv";
    run->s.files.error = "vexoerro.txt";
    // nullopt writes nothing but does not remove a file already there, so a case without a file
    // needs a fresh folder.
    if (header) env.WriteFile("vexocabe.csv", *header, 0644);
    if (items) env.WriteFile("vexoitem.csv", *items, 0644);
    return run;
  }

  TempDir dir;
  // Outlives the runs made by Run, which hold its address.
  TestEnv env;
};

TEST_F(CsvReaderTest, AcceptsAndRefusesWithTheSystemsBoxesAndLines) {
  // The size cases prove the limit only while these strings are exactly 69 and 70 bytes long, so
  // an edit that changes a length stops the test here.
  ASSERT_EQ(kHeader69.size(), 69u);
  ASSERT_EQ(kHeader70.size(), 70u);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir case_dir;  // Fresh files for every case.
    // The Env is shared by all cases and gathers boxes and beeps, so both are reset before each
    // run.
    env.boxes.clear();
    env.beeps = 0;
    auto run = Run(c.header, c.items);
    run->s.default_punto_emision = c.ptovta;
    run->s.debug = c.debug;
    EXPECT_EQ(ReadCsvInput(*run), c.result);
    std::vector<Box> boxes;
    // Order is kept: a wrong count must show the rule first and the listing second.
    for (const ShownBox& b : env.boxes) boxes.push_back({b.kind, b.caption, b.text});
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(env.beeps, c.beeps);
    EXPECT_EQ(Read("vexoerro.txt"), c.error_file);
    // Checked for refused input too, since the reader leaves what it parsed in the settings.
    EXPECT_EQ(run->s.input.headers.size(), c.header_records);
    EXPECT_EQ(run->s.input.items.size(), c.item_records);
  }
}

// The header cut at its last comma has 16 fields and gets "0" as the 17th. A 17th field of a blank
// and a tab counts as empty and becomes "0" as well. In the last case the default "7" also
// replaces the "1" in field 1.
TEST_F(CsvReaderTest, HeaderDefaultsAndPointOfSale) {
  struct Case {
    std::string header;
    std::string ptovta;
    std::string field1;
    std::string field17;
  } cases[] = {
      {kHeader17, "", "1", "150.50"},
      {kHeader17.substr(0, kHeader17.rfind(',')) + "\r\n", "", "1", "0"},  // 16 fields.
      {kHeader17.substr(0, kHeader17.rfind(',')) + ", \t\r\n", "", "1", "0"},
      {kHeader17.substr(0, kHeader17.rfind(',')) + ",\r\n", "7", "7", "0"},
  };
  for (const Case& c : cases) {
    auto run = Run(c.header, kItems);
    run->s.default_punto_emision = c.ptovta;
    ASSERT_TRUE(ReadCsvInput(*run)) << c.header;
    // ASSERT, because index 16 below exists only with all 17 fields.
    ASSERT_EQ(run->s.input.headers[0].size(), kHeaderFields);
    EXPECT_EQ(run->s.input.headers[0][0], c.field1);
    EXPECT_EQ(run->s.input.headers[0][16], c.field17);
  }
}

// The receiver's fields are kept as read, after the 17th, which gets its
// default as in a 17-field header.
TEST_F(CsvReaderTest, ReceiverFieldsFollowTheSeventeenth) {
  // The 17th field is a single blank here, so the default must be written into it in place without
  // shifting the receiver's fields.
  auto run =
      Run(kHeader17.substr(0, kHeader17.rfind(',')) + ", " + kReceiverFields + "\r\n", kItems);
  ASSERT_TRUE(ReadCsvInput(*run));
  const InputRecord& header = run->s.input.headers[0];
  // Guards the iterator arithmetic below, which needs at least 17 fields.
  ASSERT_EQ(header.size(), 24u);
  EXPECT_EQ(header[16], "0");
  EXPECT_EQ(InputRecord(header.begin() + 17, header.end()),
            (InputRecord{"28765432", "Juan Perez", "Calle 7", "1234", "B1900", "La Plata", "1"}));
}

TEST_F(CsvReaderTest, QuotedValueBecomesTwoFieldsAndBlanksStay) {
  // The first line has three quoted or plain values but four fields, A01, 1, 5 and 7, because
  // quotes are removed before the split; that is why it passes the item count.
  auto run = Run(kHeader17, "\"A01\",\"1,5\",7\r\n B , 2,3,4\r\n");
  ASSERT_TRUE(ReadCsvInput(*run));
  EXPECT_EQ(run->s.input.items,
            (std::vector<InputRecord>{{"A01", "1", "5", "7"}, {" B ", " 2", "3", "4"}}));
}

TEST_F(CsvReaderTest, BoxLogHoldsTheWindows1252TextAsUtf8) {
  // Set before the run is made, so that the boxes are logged from the first one.
  env.vars["VEXOREC_BOXES"] = dir.File("boxes.jsonl");
  // 20 letters and CR LF are 22 bytes, below the minimum of 70, which brings up the one message
  // with a byte outside ASCII.
  auto run = Run(std::string(20, 'x') + "\r\n", kItems);
  EXPECT_FALSE(ReadCsvInput(*run));
  // The beep comes first because the reader sounds it before the warning. The single byte D1 of
  // the box text must appear in the log as the UTF-8 pair C3 91.
  EXPECT_EQ(Read("boxes.jsonl"),
            "{\"kind\":\"PLAYBEEP\"}\n"
            "{\"kind\":\"MSGEXCLAMATION\",\"caption\":\"VX 1.0\",\"text\":\"ARCHIVO vexocabe.csv "
            "CON TAMA\xC3\x91O INCONSISTENTE\",\"answer\":\"ok\"}\n");
}

}  // namespace
}  // namespace vexorec
