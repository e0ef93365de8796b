// SPDX-License-Identifier: Apache-2.0
// A thin RAII layer over unixODBC: connect by connection string, execute a
// statement with bound parameters, run a query and hold its rows in memory,
// commit. Every failure gives the driver's native error number and the
// text "SQLSTATE message" (five characters, a blank, the driver's message).
// Bytes pass unconverted; see text_charset().
#ifndef VEXOREC_INPUT_ODBC_H_
#define VEXOREC_INPUT_ODBC_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexorec {

struct OdbcError {
  long native = 0;   // The driver's native error number (0 when it has none).
  std::string text;  // "SQLSTATE message".
};

// A value bound to one '?' of a statement: text, or bytes sent as binary
// (they may hold quotes and zero bytes; nothing is escaped either way).
struct OdbcParam {
  std::string bytes;
  bool binary = false;
};

// The rows of a query, all fetched. A NULL value is nullopt; binary
// columns hold their bytes, every other column the driver's text of its
// value (numbers too, e.g. "1234.50").
class OdbcRows {
 public:
  const std::vector<std::string>& columns() const { return columns_; }
  size_t size() const { return rows_.size(); }
  // Index of the column of that name, matched without regard to case; -1
  // when the result has no such column.
  int ColumnIndex(const std::string& name) const;
  const std::optional<std::string>& At(size_t row, int column) const {
    return rows_[row][static_cast<size_t>(column)];
  }

 private:
  friend class OdbcConnection;
  std::vector<std::string> columns_;
  std::vector<std::vector<std::optional<std::string>>> rows_;
};

class OdbcConnection {
 public:
  // Opens a connection; nullptr on failure with *error filled. The driver
  // gets `login_timeout_seconds` to answer, so a dead server cannot hang
  // the run.
  static std::unique_ptr<OdbcConnection> Connect(const std::string& connection_string,
                                                 long login_timeout_seconds, OdbcError* error);
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  // Runs one statement; each '?' takes the parameter of its position.
  bool Execute(const std::string& sql, const std::vector<OdbcParam>& params, OdbcError* error);
  // Runs a query and fetches all its rows into *rows.
  bool Query(const std::string& sql, const std::vector<OdbcParam>& params, OdbcRows* rows,
             OdbcError* error);
  // Switches automatic commit of each statement on or off.
  bool SetAutoCommit(bool on, OdbcError* error);
  // Ends the current transaction, keeping (commit) or dropping its changes.
  bool EndTransaction(bool commit, OdbcError* error);
  // Disconnects; later calls fail. Safe to call more than once.
  void Close();
  bool open() const { return dbc_ != nullptr; }

  // The character set (an iconv name) in which the driver exchanges texts,
  // when the caller knows it ("UTF-8" for the MariaDB driver); nullptr when
  // texts are taken as the run's own bytes. The layer itself never
  // converts: the callers do, with this.
  const char* text_charset() const { return text_charset_; }
  void set_text_charset(const char* charset) { text_charset_ = charset; }

 private:
  OdbcConnection() = default;
  // A statement handle with the parameters bound and executed; false with
  // *error on failure (the handle is then freed).
  bool Run(const std::string& sql, const std::vector<OdbcParam>& params, void** stmt,
           OdbcError* error);

  void* env_ = nullptr;
  void* dbc_ = nullptr;
  const char* text_charset_ = nullptr;
};

}  // namespace vexorec

#endif  // VEXOREC_INPUT_ODBC_H_
