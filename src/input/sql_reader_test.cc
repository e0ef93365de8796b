// SPDX-License-Identifier: Apache-2.0
#include "input/sql_reader.h"

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "input/odbc.h"
#include "input/test_database.h"
#include "run/run_reporter.h"

namespace vexorec {
namespace {

// Doubles as the run's version and as the expected caption: the warning boxes below carry it,
// while the box for an ini file that cannot be opened is captioned "Error".
constexpr char kV[] = "VX 1.0";

// GoogleTest builds a new fixture for each test, so boxes, files and settings start fresh. The
// tests drive the reader through run, then look at three places: the settings it filled in run.s,
// the boxes collected in env.boxes and the error file vexoerro.txt.
class SqlReaderTest : public ::testing::Test {
 protected:
  SqlReaderTest() : run(&env) {
    run.s.version = kV;
    run.s.files.ini = "vexorec.ini";
    run.s.files.error = "vexoerro.txt";
    run.s.files.database = "waybills";
  }

  // Gives just the text, so a test that expects an empty file also has to ask FileExists.
  std::string Read(const std::string& name) {
    std::string content;
    env.ReadFile(name, &content);
    return content;
  }

  void WriteIni(const std::string& content) { env.WriteFile("vexorec.ini", content, 0644); }

  TempDir dir;
  // Declared before run, which is built from its address: members are constructed in this order
  // and destroyed in reverse, so env outlives run.
  TestEnv env;
  ReportedRun run;
};

// The fixture writes no ini file, so this test starts without one and each setting falls back to
// its default.
TEST_F(SqlReaderTest, MissingIniIsCreatedEmptyAndTheDefaultsAreUsed) {
  EXPECT_FALSE(ConnectSqlSource(run, "MYSQL"));  // Nothing answers as root/vup3ko.
  EXPECT_TRUE(env.FileExists("vexorec.ini"));
  EXPECT_EQ(Read("vexorec.ini"), "");
  EXPECT_EQ(run.s.database.connection_string,
            "DRIVER={MySQL ODBC 5.3 ANSI Driver};DATABASE=waybills;SERVER=127.0.0.1;port=3306;"
            "UID=root;PWD=vup3ko;");
  // The port is kept as a number as well as in the string's text; 3306 is the default for MYSQL,
  // 1433 the one for MSSQL in the next test.
  EXPECT_EQ(run.s.database.port_number, 3306);
  EXPECT_EQ(run.s.database.connected, 0);
  // The run is Spanish and on code page 850 from here on.
  EXPECT_TRUE(run.s.spanish);
  EXPECT_EQ(run.s.codepage, CodePage::k850);
}

// The rows show how the ini is read: section and key names match in either letter case, blanks and
// quotes around a value are dropped, an empty value (usuario=) counts as missing and gives root,
// and a port ends at its first non-digit, so 14330x becomes 14330.
TEST_F(SqlReaderTest, IniKeysPortTextAndDefaultsPerSource) {
  struct Case {
    const char* source;
    const char* ini;
    const char* expected;
  } cases[] = {
      {"MYSQL", "[conexion]\npuerto=3307\nip= 127.0.0.2 \nusuario=\npassword=\"s3cr3t\"\n",
       "DRIVER={MySQL ODBC 5.3 ANSI Driver};DATABASE=waybills;SERVER=127.0.0.2;port=3307;UID=root;"
       "PWD=s3cr3t;"},
      {"MSSQL", "[CONEXION]\nUSUARIO=sa\n",
       "DRIVER={SQL Server Native Client 11.0};DATABASE=waybills;SERVER=127.0.0.1;port=1433;UID=sa;"
       "PWD=vup3ko;"},
      {"MSSQL", "[CONEXION]\nPUERTO=14330x\n",
       "DRIVER={SQL Server Native Client 11.0};DATABASE=waybills;SERVER=127.0.0.1;port=14330;"
       "UID=root;PWD=vup3ko;"},
  };
  for (const Case& c : cases) {
    WriteIni(c.ini);
    ConnectSqlSource(run, c.source);  // Nothing listens there: refused at once.
    // The string is built before the connection attempt, so it can be compared although the
    // attempt fails.
    EXPECT_EQ(run.s.database.connection_string, c.expected) << c.ini;
  }
}

TEST_F(SqlReaderTest, SqlServerThroughFreeTdsReportsAClosedPort) {
  WriteIni("[CONEXION]\nIP=127.0.0.1\nPUERTO=1\nUSUARIO=sa\nPASSWORD=x\n");
  EXPECT_FALSE(ConnectSqlSource(run, "MSSQL"));
  // Fatal on purpose: boxes[0] is read next and must exist.
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
  EXPECT_EQ(env.boxes[0].caption, kV);
  const std::string& text = env.boxes[0].text;
  // rfind with position 0 can match at index 0 only, which makes it a "starts with" test. The rest
  // of the text comes from the driver and is checked loosely.
  ASSERT_EQ(text.rfind("NO SE PUEDE CONECTAR AL SERVIDOR SQL \r\n", 0), 0u) << text;
  EXPECT_NE(text.find("Unable to connect"), std::string::npos) << text;
  // The line is the box text without its line break.
  std::string line = text;
  line.erase(line.find("\r\n"), 2);
  // Comparing the whole file also proves that a single line was written.
  EXPECT_EQ(Read("vexoerro.txt"), line + "\r\n");
  EXPECT_FALSE(run.sql);
}

// A bare file name is joined to /opt/vexorec, and the file is looked for before any connection is
// tried.
TEST_F(SqlReaderTest, AccessFileIsLookedForInTheProgramsFolder) {
  run.s.files.database = "datos.mdb";
  EXPECT_FALSE(ReadSqlInput(run, "ACCESS"));
  EXPECT_EQ(env.BoxTexts(),
            std::vector<std::string>{"DATABASE /opt/vexorec/datos.mdb INEXISTENTE..."});
  EXPECT_EQ(env.boxes[0].caption, kV);
  // A missing Access file gives the box alone; the error line belongs to a refused connection, as
  // in the next test.
  EXPECT_FALSE(env.FileExists("vexoerro.txt"));

  // A name with a drive or a leading backslash is looked for as it is.
  for (const char* name : {"C:\\datos\\x.mdb", "\\\\server\\datos\\x.mdb"}) {
    // Boxes pile up in env, so without this the comparison with a one-element list would fail from
    // the second box on.
    env.boxes.clear();
    run.s.files.database = name;
    EXPECT_FALSE(ReadSqlInput(run, "ACCESS"));
    EXPECT_EQ(env.BoxTexts(),
              std::vector<std::string>{"DATABASE " + std::string(name) + " INEXISTENTE..."});
  }
}

// The file exists, so the look-up passes and the failure has to come from the driver, with a box
// and an error line.
TEST_F(SqlReaderTest, AccessFileThatIsNoDatabaseIsAConnectionFailure) {
  run.s.files.database = dir.File("broken.mdb");
  env.WriteFile(run.s.files.database, std::string(4096, 'x'), 0644);
  EXPECT_FALSE(ReadSqlInput(run, "ACCESS"));
  // The Access string has its own shape: DBQ holds the file, there is no server or port, and no
  // semicolon follows the password.
  EXPECT_EQ(run.s.database.connection_string,
            "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + run.s.files.database +
                ";UID=root;PWD=vup3ko");
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].text.rfind("NO SE PUEDE CONECTAR A ACCESS \r\n", 0), 0u)
      << env.boxes[0].text;
  EXPECT_EQ(Read("vexoerro.txt").rfind("NO SE PUEDE CONECTAR A ACCESS ", 0), 0u);
}

TEST_F(SqlReaderTest, IniThatCannotBeCreatedGivesTheStopBoxAndTheDefaults) {
  run.s.files.ini = "no-such-folder/vexorec.ini";
  run.s.files.database = "x.mdb";
  EXPECT_FALSE(ConnectSqlSource(run, "ACCESS"));
  // At least one, not exactly one: after the stop box the reader carries on with the defaults and
  // can still report the missing x.mdb.
  ASSERT_GE(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kStop);
  EXPECT_EQ(env.boxes[0].caption, "Error");
  // The system's number for a missing folder: Windows tells it apart
  // from a missing file, POSIX does not.
#ifdef _WIN32
  const char* kMissing = "3";
#else
  const char* kMissing = "2";
#endif
  EXPECT_EQ(env.boxes[0].text,
            std::string("No se pudo abrir el archivo \"no-such-folder/vexorec.ini\". [") +
                kMissing + "]");
  // The default user shows that the settings were filled in despite the unusable ini.
  EXPECT_EQ(run.s.database.user, "root");
}

TEST_F(SqlReaderTest, DebugBoxShowsTheConnectionStringWithoutThePassword) {
  WriteIni("[CONEXION]\nPASSWORD=secret\nPUERTO=1\n");
  run.s.debug = true;
  ConnectSqlSource(run, "MYSQL");
  // The debug box comes first; the refused connection to port 1 may add its own box after it.
  ASSERT_GE(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kInform);
  EXPECT_EQ(env.boxes[0].text,
            "TIPO DE CONEXION: DRIVER={MySQL ODBC 5.3 ANSI Driver};DATABASE=waybills;"
            "SERVER=127.0.0.1;port=1;UID=root;PWD=****;");
  // The key is matched in lower case too, and a value that ends the string without a semicolon is
  // masked without adding one.
  EXPECT_EQ(MaskPassword("a;pwd=x"), "a;pwd=****");
  EXPECT_EQ(MaskPassword("no password"), "no password");
}

// Against the MariaDB of scripts/test-services.
class SqlReaderDatabaseTest : public SqlReaderTest {
 protected:
  // A skip or a fatal failure in SetUp keeps the test body from running, so the tests can use
  // facts and db unchecked.
  void SetUp() override {
    facts = FindTestDatabase();
    if (!facts) GTEST_SKIP() << kNoTestDatabase;
    // The running test's name becomes the tag, so test names here must keep to letters, digits and
    // underscores.
    db = std::make_unique<ScratchDatabase>(
        *facts, ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(db->ok()) << db->error();
    run.s.files.database = db->name();
    WriteIni("[CONEXION]\r\nIP=" + facts->host + "\r\nPUERTO=" + facts->port +
             "\r\nUSUARIO=" + facts->user + "\r\nPASSWORD=" + facts->password + "\r\n");
  }

  // Besides id, vexocabe has the 17 columns of a header record and vexoitem the four of an item.
  // The inserts pass NULL for id, which makes the server number the rows in insertion order.
  void CreateTables() {
    ASSERT_TRUE(db->Run({
        "CREATE TABLE vexocabe (id INT AUTO_INCREMENT PRIMARY KEY, CATEMISOR INT, "
        "PROEMISION INT, CUITTITULAR BIGINT, CUITDEPOSIT BIGINT, TIPORECEPTOR VARCHAR(10), "
        "CARACRECEPTOR INT, CUITRECEPTOR DECIMAL(15,0), CODDOMORIGEN INT, CODDOMDESTINO INT, "
        "CUITTRANSPORTISTA BIGINT, CUITCONDUCTOR BIGINT, FECHAINIVIAJE CHAR(8), DISTANCIA "
        "DOUBLE, PATENTE VARCHAR(20), IDUNICO DECIMAL(15,0), TIPOMOVIM VARCHAR(5), IMPORTE "
        "VARCHAR(20))",
        "CREATE TABLE vexoitem (id INT AUTO_INCREMENT PRIMARY KEY, CODPRODUCTO VARCHAR(10), "
        "TROPA INT, KILOS DECIMAL(10,2), UNIDADES INT)",
        "CREATE TABLE vexocae (nroreg INT, codremito VARCHAR(20), qr LONGBLOB)",
    })) << db->error();
  }

  std::optional<TestDbFacts> facts;
  // Null until SetUp succeeds. Derived members are destroyed before the base's, so the database is
  // dropped before run goes away.
  std::unique_ptr<ScratchDatabase> db;
};

TEST_F(SqlReaderDatabaseTest, ReadsTheFirstHeaderRowAndEveryItemInOrder) {
  CreateTables();
  ASSERT_TRUE(db->Run({
      "INSERT INTO vexocabe VALUES (NULL, 1, 5, 20111111112, 0, ' rc ', 1, 20222222223, 11, 12, "
      "20333333334, NULL, '20220511', 99.5, ' ab \xC3\xB1o\xC3\xBA cd ', 123456789012345, ' v ', "
      "' 150.50 ')",
      "INSERT INTO vexocabe VALUES (NULL, 9, 9, 9, 9, 'X', 9, 9, 9, 9, 9, 9, '20000101', 9, 'X', "
      "9, 'X', '9')",
      "INSERT INTO vexoitem VALUES (NULL, ' a01 ', 123456, 1234.5, 10)",
      "INSERT INTO vexoitem VALUES (NULL, 'B02', NULL, 0.49, 0)",
      "INSERT INTO vexoitem VALUES (NULL, 'C\xC3\x91"
      "3', 7, 99999999.99, 3)",
  })) << db->error();
  ASSERT_TRUE(ReadSqlInput(run, "MYSQL")) << ::testing::PrintToString(env.BoxTexts());
  EXPECT_TRUE(env.boxes.empty());
  // Two header rows were inserted; the second is ignored.
  ASSERT_EQ(run.s.input.headers.size(), 1u);
  // Distance 99.5 rounds to 100, the NULL driver becomes the empty text, and type, plate and
  // movement are trimmed and upper-cased. The accented letters arrive as two UTF-8 bytes each and
  // leave as one byte of code page 850.
  EXPECT_EQ(run.s.input.headers[0],
            (InputRecord{"1", "5", "20111111112", "0", "RC", "1", "20222222223", "11", "12",
                         "20333333334", "", "20220511", "100", "AB \xA5O\xE9 CD", "123456789012345",
                         "V", "150.50"}));
  // Weights round to whole numbers: 1234.5 gives 1235, 0.49 gives 0, and 99999999.99 grows to nine
  // digits uncut. The product code is trimmed but keeps its case. The literal is split after \xA5
  // because a hex escape would swallow the 3.
  EXPECT_EQ(run.s.input.items, (std::vector<InputRecord>{{"a01", "123456", "1235", "10"},
                                                         {"B02", "", "0", "0"},
                                                         {"C\xA5"
                                                          "3",
                                                          "7", "100000000", "3"}}));
  EXPECT_EQ(run.s.database.connected, 1);
  ASSERT_TRUE(run.sql);
  EXPECT_TRUE(run.sql->open());
}

// A header table with the columns of a receiver outside the registry gives
// a record of 24 positions, the seven after the 17.
TEST_F(SqlReaderDatabaseTest, ReceiverColumnsFollowTheSeventeen) {
  CreateTables();
  ASSERT_TRUE(db->Run({
      "ALTER TABLE vexocabe ADD COLUMN DOCRECEPTOR BIGINT, ADD COLUMN DENOMRECEPTOR VARCHAR(160), "
      "ADD COLUMN CALLEDESTINO VARCHAR(40), ADD COLUMN NRODESTINO VARCHAR(30), ADD COLUMN "
      "CPDESTINO VARCHAR(10), ADD COLUMN LOCDESTINO VARCHAR(60), ADD COLUMN PCIADESTINO INT",
      "INSERT INTO vexocabe VALUES (NULL, 1, 5, 20111111112, NULL, 'MI', NULL, NULL, 11, NULL, "
      "20333333334, NULL, '20220511', 99, 'AB123CD', 123456789012345, 'ENV', '0', 28765432, "
      "' Juan Perez ', 'Calle 7', '1234 bis', ' b1900 ', 'La Plata', 1)",
      "INSERT INTO vexoitem VALUES (NULL, 'A01', NULL, 10, NULL)",
  })) << db->error();
  ASSERT_TRUE(ReadSqlInput(run, "MYSQL")) << ::testing::PrintToString(env.BoxTexts());
  ASSERT_EQ(run.s.input.headers.size(), 1u);
  const InputRecord& header = run.s.input.headers[0];
  // Must hold before the range from begin() + 17 is formed below.
  ASSERT_EQ(header.size(), 24u);
  // Index 6 is CUITRECEPTOR, inserted as NULL: the empty receiver CUIT of an unregistered
  // receiver.
  EXPECT_EQ(header[6], "");
  // Of these seven the post code is upper-cased (b1900 to B1900), while name, street and locality
  // keep their case.
  EXPECT_EQ(
      InputRecord(header.begin() + 17, header.end()),
      (InputRecord{"28765432", "Juan Perez", "Calle 7", "1234 bis", "B1900", "La Plata", "1"}));
}

TEST_F(SqlReaderDatabaseTest, WrongPasswordGivesTheDriversErrorNumberAndText) {
  WriteIni("[CONEXION]\nIP=" + facts->host + "\nPUERTO=" + facts->port +
           "\nUSUARIO=" + facts->user + "\nPASSWORD=wrong\n");
  EXPECT_FALSE(ReadSqlInput(run, "MYSQL"));
  // The driver's error number is right-aligned in ten places: six blanks and 1045, then the
  // SQLSTATE.
  const std::string number_and_state = "      1045 28000 ";
  ASSERT_EQ(env.boxes.size(), 1u);
  const std::string box_start = "NO SE PUEDE CONECTAR AL SERVIDOR SQL \r\n" + number_and_state;
  EXPECT_EQ(env.boxes[0].text.rfind(box_start, 0), 0u) << env.boxes[0].text;
  EXPECT_NE(env.boxes[0].text.find("Access denied"), std::string::npos);
  const std::string line_start = "NO SE PUEDE CONECTAR AL SERVIDOR SQL " + number_and_state;
  EXPECT_EQ(Read("vexoerro.txt").rfind(line_start, 0), 0u) << Read("vexoerro.txt");
  EXPECT_TRUE(run.s.input.headers.empty());
}

// Each message is a prefix, since driver text may follow. In the first case vexocabe is empty too,
// yet the refused item query is what gets reported. In the last, DOCRECEPTOR alone makes the other
// receiver columns required, and the first one missing is named.
TEST_F(SqlReaderDatabaseTest, InputProblemsAreReportedNotCrashed) {
  struct Case {
    const char* name;
    std::vector<std::string> setup;
    std::string message;
  } cases[] = {
      {"missing item table",
       {"DROP TABLE vexoitem"},
       "ERROR EN CONSULTA SQL: select * from vexoitem\r\n      1146 42S02 "},
      {"header table without rows", {}, "TABLA vexocabe SIN REGISTROS"},
      {"missing column",
       {"ALTER TABLE vexocabe DROP COLUMN PATENTE", "INSERT INTO vexocabe (CATEMISOR) VALUES (1)"},
       "FALTA COLUMNA PATENTE EN TABLA vexocabe"},
      {"only some receiver columns",
       {"ALTER TABLE vexocabe ADD COLUMN DOCRECEPTOR BIGINT",
        "INSERT INTO vexocabe (CATEMISOR) VALUES (1)"},
       "FALTA COLUMNA DENOMRECEPTOR EN TABLA vexocabe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases alter or drop tables, so each starts from a newly created set.
    ASSERT_TRUE(db->Run({"DROP TABLE IF EXISTS vexocabe", "DROP TABLE IF EXISTS vexoitem",
                         "DROP TABLE IF EXISTS vexocae"}));
    CreateTables();
    ASSERT_TRUE(db->Run(c.setup)) << db->error();
    env.boxes.clear();
    EXPECT_FALSE(ReadSqlInput(run, "MYSQL"));
    ASSERT_EQ(env.boxes.size(), 1u);
    EXPECT_EQ(env.boxes[0].text.rfind(c.message, 0), 0u) << env.boxes[0].text;
  }
}

// The login is valid here; error 1049 for the unknown database arises while connecting, so it gets
// the connection text and not the query text.
TEST_F(SqlReaderDatabaseTest, MissingDatabaseIsAConnectionFailure) {
  run.s.files.database = db->name() + "_missing";
  EXPECT_FALSE(ReadSqlInput(run, "MYSQL"));
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].text.rfind("NO SE PUEDE CONECTAR AL SERVIDOR SQL \r\n      1049 ", 0), 0u)
      << env.boxes[0].text;
}

}  // namespace
}  // namespace vexorec
