// SPDX-License-Identifier: Apache-2.0
#include "input/odbc.h"

#include <cstring>

#include "input/odbc_api.h"

namespace vexorec {

namespace {

// The driver manager, once a connection has loaded it (every function of
// this layer but Connect runs on an open connection).
const OdbcApi& api() {
  // The message is dropped because Connect has already seen Odbc succeed before any handle exists
  // to work on.
  std::string unused;
  return *Odbc(&unused);
}

// The first diagnostic record of a handle.
OdbcError Diagnose(SQLSMALLINT type, SQLHANDLE handle, const char* fallback) {
  OdbcError error;
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  std::vector<SQLCHAR> message(1024);
  SQLSMALLINT length = 0;
  SQLRETURN rc = api().GetDiagRec(type, handle, 1, state, &native, message.data(),
                                  static_cast<SQLSMALLINT>(message.size()), &length);
  // The reported length leaves out the terminator, so 1024 or more means the text was cut. A
  // 1500-byte message is read again into 1501 bytes; asking for record 1 again returns the same
  // record.
  if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
    message.resize(static_cast<size_t>(length) + 1);
    rc = api().GetDiagRec(type, handle, 1, state, &native, message.data(),
                          static_cast<SQLSMALLINT>(message.size()), &length);
  }
  // With no diagnostic to read, the caller still gets the "SQLSTATE message" shape, using the
  // general state HY000 and the fallback text.
  if (!SQL_SUCCEEDED(rc)) {
    error.text = std::string("HY000 ") + fallback;
    return error;
  }
  error.native = native;
  error.text = std::string(reinterpret_cast<char*>(state)) + " " +
               std::string(reinterpret_cast<char*>(message.data()));
  return error;
}

// Columns of these types must be read as SQL_C_BINARY, since ODBC turns binary data read as
// characters into hexadecimal digits.
bool IsBinaryType(SQLSMALLINT type) {
  return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

// Reads one column of the current row whole, in chunks.
bool ReadColumn(SQLHSTMT stmt, SQLUSMALLINT column, bool binary, std::optional<std::string>* out,
                OdbcError* error) {
  const SQLSMALLINT c_type = binary ? SQL_C_BINARY : SQL_C_CHAR;
  // Character chunks end in a zero byte that takes one place of the buffer, leaving 8191 bytes of
  // data; binary chunks use all 8192.
  const size_t terminator = binary ? 0 : 1;
  std::string value;
  char buffer[8192];
  for (;;) {
    SQLLEN indicator = 0;
    // Repeated calls for the same column continue where the last one stopped.
    SQLRETURN rc = api().GetData(stmt, column, c_type, buffer, sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) {
      *error = Diagnose(SQL_HANDLE_STMT, stmt, "column read failed");
      return false;
    }
    if (indicator == SQL_NULL_DATA) {
      out->reset();
      return true;
    }
    size_t room = sizeof buffer - terminator;
    // The indicator tells how much was left before this call, not how much was delivered, so it is
    // capped at the room. A text of 20000 bytes reports 20000, 11809 and 3618, and the appended
    // chunks are 8191, 8191 and 3618 bytes.
    size_t got = (indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room)
                     ? room
                     : static_cast<size_t>(indicator);
    value.append(buffer, got);
    if (rc == SQL_SUCCESS) break;  // No more data follows.
  }
  *out = std::move(value);
  return true;
}

}  // namespace

// If two columns share a name, the index of the first is returned.
int OdbcRows::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (strcasecmp(columns_[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
  }
  return -1;
}

std::unique_ptr<OdbcConnection> OdbcConnection::Connect(const std::string& connection_string,
                                                        long login_timeout_seconds,
                                                        OdbcError* error) {
  std::string why;
  // This test must come before any use of api(), which dereferences the result unchecked.
  if (!Odbc(&why)) {
    *error = {0, "HY000 " + why};
    return nullptr;
  }
  // From here on the object owns what is stored in it, so an early return frees the environment
  // through the destructor.
  std::unique_ptr<OdbcConnection> conn(new OdbcConnection());
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(api().AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
    *error = {0, "HY001 ODBC environment could not be allocated"};
    return nullptr;
  }
  conn->env_ = env;
  // ODBC requires the version to be declared before a connection handle is allocated from the
  // environment.
  api().SetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(api().AllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    *error = Diagnose(SQL_HANDLE_ENV, env, "ODBC connection could not be allocated");
    return nullptr;
  }
  // Set before DriverConnect, because the login timeout governs that call. The number itself
  // travels in the pointer argument.
  api().SetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(login_timeout_seconds)),
                       0);
  // The API takes a non-const pointer, hence the copy.
  std::string in = connection_string;
  SQLCHAR out[1024];
  SQLSMALLINT out_length = 0;
  SQLRETURN rc = api().DriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS,
                                     out, sizeof out, &out_length, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    *error = Diagnose(SQL_HANDLE_DBC, dbc, "connection failed");
    // The handle is not yet in conn, so it is freed here: after Diagnose has read its diagnostics,
    // and before the destructor frees the environment it belongs to.
    api().FreeHandle(SQL_HANDLE_DBC, dbc);
    return nullptr;
  }
  // Stored only once connected, so open() means a live connection and Close disconnects only a
  // handle that did connect.
  conn->dbc_ = dbc;
  return conn;
}

OdbcConnection::~OdbcConnection() { Close(); }

// Handles go in reverse order of creation, as ODBC demands: disconnect, free the connection, then
// the environment. Clearing each pointer makes a second call do nothing.
void OdbcConnection::Close() {
  if (dbc_) {
    api().Disconnect(dbc_);
    api().FreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = nullptr;
  }
  if (env_) {
    api().FreeHandle(SQL_HANDLE_ENV, env_);
    env_ = nullptr;
  }
}

bool OdbcConnection::Run(const std::string& sql, const std::vector<OdbcParam>& params,
                         void** stmt_out, OdbcError* error) {
  if (!dbc_) {
    *error = {0, "08003 connection not open"};
    return false;
  }
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(api().AllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) {
    *error = Diagnose(SQL_HANDLE_DBC, dbc_, "statement could not be allocated");
    return false;
  }
  // The lengths must live until the statement has run.
  std::vector<SQLLEN> lengths(params.size());
  // ODBC numbers parameters from 1. The lengths vector has its full size already, so the addresses
  // bound here do not move.
  for (size_t i = 0; i < params.size(); ++i) {
    const OdbcParam& p = params[i];
    lengths[i] = static_cast<SQLLEN>(p.bytes.size());
    // ODBC drivers may refuse a column size of 0, so an empty value declares 1 while its entry in
    // lengths still says 0 bytes.
    SQLULEN column_size = p.bytes.empty() ? 1 : p.bytes.size();
    // Binding stores the addresses, not the data: params must stay unchanged until ExecDirect
    // returns.
    SQLRETURN rc = api().BindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                       p.binary ? SQL_C_BINARY : SQL_C_CHAR,
                                       p.binary ? SQL_LONGVARBINARY : SQL_LONGVARCHAR, column_size,
                                       0, const_cast<char*>(p.bytes.data()),
                                       static_cast<SQLLEN>(p.bytes.size()), &lengths[i]);
    if (!SQL_SUCCEEDED(rc)) {
      *error = Diagnose(SQL_HANDLE_STMT, stmt, "parameter could not be bound");
      api().FreeHandle(SQL_HANDLE_STMT, stmt);
      return false;
    }
  }
  std::string text = sql;
  SQLRETURN rc = api().ExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
  // An UPDATE or DELETE that matches no row may return SQL_NO_DATA under ODBC 3; that counts as
  // success.
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    *error = Diagnose(SQL_HANDLE_STMT, stmt, "statement failed");
    api().FreeHandle(SQL_HANDLE_STMT, stmt);
    return false;
  }
  *stmt_out = stmt;
  return true;
}

bool OdbcConnection::Execute(const std::string& sql, const std::vector<OdbcParam>& params,
                             OdbcError* error) {
  void* stmt = nullptr;
  if (!Run(sql, params, &stmt, error)) return false;
  // Run hands over ownership of the handle on success, so it is freed here; any result set is
  // dropped with it.
  api().FreeHandle(SQL_HANDLE_STMT, stmt);
  return true;
}

bool OdbcConnection::Query(const std::string& sql, const std::vector<OdbcParam>& params,
                           OdbcRows* rows, OdbcError* error) {
  void* handle = nullptr;
  // When the statement fails, *rows keeps its former content; it is reset only after a successful
  // run. A later fetch failure leaves the rows read so far, so check the return value before using
  // them.
  if (!Run(sql, params, &handle, error)) return false;
  SQLHSTMT stmt = handle;
  *rows = OdbcRows();
  SQLSMALLINT count = 0;
  api().NumResultCols(stmt, &count);
  std::vector<bool> binary;
  // Column numbers start at 1, while the vectors filled here start at 0.
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    api().DescribeCol(stmt, c, name, sizeof name, &name_length, &type, &size, &digits, &nullable);
    rows->columns_.push_back(reinterpret_cast<char*>(name));
    // Remembered per column, so that ReadColumn can pick the C type for every row.
    binary.push_back(IsBinaryType(type));
  }
  bool ok = true;
  for (;;) {
    SQLRETURN rc = api().Fetch(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) {
      *error = Diagnose(SQL_HANDLE_STMT, stmt, "fetch failed");
      ok = false;
      break;
    }
    std::vector<std::optional<std::string>> row(static_cast<size_t>(count));
    // Columns are read in ascending order, which SQLGetData requires unless a driver offers more.
    // The first failure ends the loop, and the partial row is not added.
    for (SQLUSMALLINT c = 1; ok && c <= count; ++c) {
      ok = ReadColumn(stmt, c, binary[c - 1], &row[c - 1], error);
    }
    if (!ok) break;
    rows->rows_.push_back(std::move(row));
  }
  // Every way out of the fetch loop passes here, after any diagnostics have been read.
  api().FreeHandle(SQL_HANDLE_STMT, stmt);
  return ok;
}

bool OdbcConnection::SetAutoCommit(bool on, OdbcError* error) {
  if (!dbc_) {
    *error = {0, "08003 connection not open"};
    return false;
  }
  // The setting is an integer passed in the pointer argument. While it is off, changes stay
  // pending until EndTransaction.
  SQLPOINTER value = reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF);
  if (SQL_SUCCEEDED(api().SetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, value, 0))) return true;
  *error = Diagnose(SQL_HANDLE_DBC, dbc_, "autocommit could not be set");
  return false;
}

bool OdbcConnection::EndTransaction(bool commit, OdbcError* error) {
  if (!dbc_) {
    *error = {0, "08003 connection not open"};
    return false;
  }
  // Acts on the connection handle, so it covers all statements run on it since the last
  // transaction ended.
  if (SQL_SUCCEEDED(api().EndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK))) {
    return true;
  }
  *error = Diagnose(SQL_HANDLE_DBC, dbc_, "transaction could not be ended");
  return false;
}

}  // namespace vexorec
