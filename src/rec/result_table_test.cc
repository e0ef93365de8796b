// SPDX-License-Identifier: Apache-2.0
#include "rec/result_table.h"

#include <gtest/gtest.h>

#include "base/test_env.h"
#include "input/odbc.h"
#include "input/test_database.h"
#include "run/run_reporter.h"

namespace vexorec {
namespace {

TEST(ResultTableTest, UpdatePadsTheColumnNamesAndBindsEveryValue) {
  // Padding to 17 gives "codremito" 8 blanks, "fechavencimiento" 1 and "qr" 15.
  EXPECT_EQ(ResultUpdateStatement({"codremito", "fechavencimiento", "qr"}),
            "UPDATE vexocae SET codremito        = ?,fechavencimiento = ?,qr               = ?");
  // A name of exactly 17 characters gets no blank before the "=".
  EXPECT_EQ(ResultUpdateStatement({"a_name_of_17chars"}),
            "UPDATE vexocae SET a_name_of_17chars= ?");
}

TEST(ResultTableTest, WithoutAConnectionNothingIsWritten) {
  TestEnv env;
  ReportedRun run(&env);
  // run.sql is unset here, so the call returns before it looks at the columns.
  EXPECT_FALSE(WriteResultRow(run, {{"codremito", ResultValue::Text("1")}}));
}

// Each test works in a scratch database named after the test. The table starts with two rows, so a
// test can tell a rebuilt table (one row) from an untouched one (two).
class ResultTableDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    facts = FindTestDatabase();
    // GTEST_SKIP returns from SetUp, so the lines below never dereference an empty facts.
    if (!facts) GTEST_SKIP() << kNoTestDatabase;
    db = std::make_unique<ScratchDatabase>(
        *facts, ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(db->ok()) << db->error();
    ASSERT_TRUE(
        db->Run({"CREATE TABLE vexocae (nroreg INT, codremito VARCHAR(40), "
                 "puntoemision VARCHAR(10), estado VARCHAR(40), qr LONGBLOB)",
                 "INSERT INTO vexocae (nroreg, codremito) VALUES (1, 'old'), (2, 'older')"}))
        << db->error();
    OdbcError error;
    std::unique_ptr<OdbcConnection> conn =
        OdbcConnection::Connect(TestConnectionString(*facts, db->name()), 10, &error);
    ASSERT_TRUE(conn) << error.text;
    conn->set_text_charset("UTF-8");  // As the SQL reader opens it.
    run.sql = std::move(conn);
    // Texts are converted from this code page; the byte 0xA5 in the round-trip test depends on it.
    run.s.codepage = CodePage::k850;
  }

  std::optional<TestDbFacts> facts;
  std::unique_ptr<ScratchDatabase> db;
  TestEnv env;
  // Built from &env, so env must be declared first. Members are destroyed in reverse order, so the
  // connection held by run goes before the scratch database.
  ReportedRun run{&env};
};

TEST_F(ResultTableDatabaseTest, QuotesAndBinaryImageRoundTripExactly) {
  const std::string hostile = "O'Brien \"x\" \\'; DROP TABLE vexocae; -- ";
  // The length 12 covers the eleven bytes written and the literal's closing zero. Without it the
  // string would end before the first zero byte.
  std::string image("\xFF\xD8\x00'\"\\\x00\x1A;--", 12);
  // Adds every byte value once, so no single byte can be altered on the way unnoticed.
  for (int i = 0; i < 256; ++i) image += static_cast<char>(i);
  ASSERT_TRUE(WriteResultRow(run, {{"codremito", ResultValue::Text(hostile)},
                                   {"puntoemision", ResultValue::Text("")},
                                   {"estado", ResultValue::Text("EMITIDO \xA5")},
                                   {"qr", ResultValue::Binary(image)}}));
  OdbcRows rows = db->Query("SELECT nroreg, codremito, puntoemision, estado, qr FROM vexocae");
  ASSERT_EQ(rows.size(), 1u) << db->error();
  EXPECT_EQ(rows.At(0, 0), "1");
  EXPECT_EQ(rows.At(0, 1), hostile);
  EXPECT_EQ(rows.At(0, 2), "");
  EXPECT_EQ(rows.At(0, 3), "EMITIDO \xC3\x91");  // Code page 850 N tilde, stored as UTF-8.
  EXPECT_EQ(rows.At(0, 4), image);
}

TEST_F(ResultTableDatabaseTest, ARefusedUpdateStillLeavesNoOldRow) {
  // "no_such_column" passes the identifier check, so it is the database that refuses the update,
  // after the delete and insert have run.
  EXPECT_FALSE(WriteResultRow(
      run, {{"codremito", ResultValue::Text("new")}, {"no_such_column", ResultValue::Text("x")}}));
  OdbcRows rows = db->Query("SELECT nroreg, codremito FROM vexocae");
  ASSERT_EQ(rows.size(), 1u) << db->error();
  EXPECT_EQ(rows.At(0, 0), "1");
  // NULL shows both that 'old' is gone and that the refused update stored no part of its values.
  EXPECT_EQ(rows.At(0, 1), std::nullopt);
}

TEST_F(ResultTableDatabaseTest, AColumnNameThatIsNoIdentifierRunsNothing) {
  EXPECT_FALSE(WriteResultRow(run, {{"estado = 'x', codremito", ResultValue::Text("y")}}));
  // Both rows from SetUp remain, so not even the DELETE was run.
  EXPECT_EQ(db->Query("SELECT codremito FROM vexocae ORDER BY nroreg").size(), 2u);
}

}  // namespace
}  // namespace vexorec
