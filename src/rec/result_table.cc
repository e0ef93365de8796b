// SPDX-License-Identifier: Apache-2.0
#include "rec/result_table.h"

#include "input/input_record.h"
#include "input/odbc.h"

namespace vexorec {

namespace {

// Width the column names are padded to in the assignments.
constexpr size_t kNameWidth = 17;

// WriteResultRow puts the names into the SQL text, where they cannot be bound, so this check
// guards that text. The plain ASCII ranges keep the result independent of the locale.
bool IsIdentifier(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string ResultUpdateStatement(const std::vector<std::string>& column_names) {
  std::string sql = "UPDATE vexocae SET ";
  for (size_t i = 0; i < column_names.size(); ++i) {
    if (i > 0) sql += ",";
    std::string name = column_names[i];
    // The size test matters because resize would cut a longer name down to 17 characters.
    // "codremito" has 9 and gets 8 blanks.
    if (name.size() < kNameWidth) name.resize(kNameWidth, ' ');
    sql += name + "= ?";
  }
  return sql;
}

bool WriteResultRow(RunContext& run,
                    const std::vector<std::pair<std::string, ResultValue>>& columns) {
  if (!run.sql || !run.sql->open()) return false;
  std::vector<std::string> names;
  std::vector<OdbcParam> params;
  for (const auto& [name, value] : columns) {
    // Checked while nothing has run yet, so one bad name in a later column still leaves the old
    // row in place.
    if (!IsIdentifier(name)) return false;
    names.push_back(name);
    params.push_back(
        {value.binary ? value.bytes : ToDatabaseText(value.bytes, run.sql->text_charset(), run.s),
         value.binary});
  }
  OdbcConnection& db = *run.sql;
  OdbcError error;
  bool ok = db.SetAutoCommit(false, &error);
  // Execute stands to the left of && so that it runs even when ok is already false.
  ok = db.Execute("DELETE FROM vexocae", {}, &error) && ok;
  ok = db.Execute("INSERT INTO vexocae (nroreg) VALUES (1)", {}, &error) && ok;
  // Without columns the statement would end after "SET ", so it is skipped and the row holds just
  // its nroreg.
  if (!names.empty()) ok = db.Execute(ResultUpdateStatement(names), params, &error) && ok;
  ok = db.EndTransaction(true, &error) && ok;
  ok = db.SetAutoCommit(true, &error) && ok;
  return ok;
}

}  // namespace vexorec
