// SPDX-License-Identifier: Apache-2.0
#include "input/odbc_api.h"

namespace vexorec {

// Hands out one static table of directly linked ODBC functions, never null and with the error
// string unused; the entries are positional and must keep OdbcApi's order.
const OdbcApi* Odbc(std::string*) {
  static const OdbcApi api = {SQLAllocHandle,    SQLBindParameter, SQLDescribeCol, SQLDisconnect,
                              SQLDriverConnect,  SQLEndTran,       SQLExecDirect,  SQLFetch,
                              SQLFreeHandle,     SQLGetData,       SQLGetDiagRec,  SQLNumResultCols,
                              SQLSetConnectAttr, SQLSetEnvAttr};
  return &api;
}

}  // namespace vexorec
