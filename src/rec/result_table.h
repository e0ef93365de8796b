// SPDX-License-Identifier: Apache-2.0
// The writer of the result table "vexocae" of an SQL source: the one row
// that generate and emit leave for the ERP, on the connection the SQL
// reader opened (RunContext::sql).
#ifndef VEXOREC_REC_RESULT_TABLE_H_
#define VEXOREC_REC_RESULT_TABLE_H_

#include <string>
#include <utility>
#include <vector>

#include "core/settings.h"

namespace vexorec {

// A value of the result row: a text, or bytes stored as binary (the QR
// image, which may hold quotes and zero bytes).
struct ResultValue {
  std::string bytes;
  bool binary = false;

  static ResultValue Text(std::string text) { return {std::move(text), false}; }
  static ResultValue Binary(std::string bytes) { return {std::move(bytes), true}; }
};

// The assignment statement for the named columns: "UPDATE vexocae SET "
// followed by each name padded with blanks to 17 characters and "= ?",
// joined by "," ("UPDATE vexocae SET codremito        = ?,estado           = ?").
std::string ResultUpdateStatement(const std::vector<std::string>& column_names);

// Rebuilds the result row: "DELETE FROM vexocae", "INSERT INTO vexocae
// (nroreg) VALUES (1)", the update of the given columns in order, and a
// commit. Every value is bound as a parameter, never put into the SQL text;
// binary values are bound as binary. The statements run in one transaction,
// each whatever became of the one before, so that the ERP never sees the
// table half rebuilt and a failed update still leaves the old row deleted
// (it cannot be mistaken for this run's outcome).
//
// Returns true when every statement and the commit succeeded. False, with
// nothing shown or written, when no connection is open, a column name is
// not a plain identifier (letters, digits, '_'), or the database refused
// something; callers do not report it.
bool WriteResultRow(RunContext& run,
                    const std::vector<std::pair<std::string, ResultValue>>& columns);

}  // namespace vexorec

#endif  // VEXOREC_REC_RESULT_TABLE_H_
