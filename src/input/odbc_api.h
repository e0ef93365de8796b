// SPDX-License-Identifier: Apache-2.0
// The ODBC driver manager's functions the ODBC layer (odbc.cc) calls. On
// Linux unixODBC is loaded when the first connection is opened
// (odbc_api_posix.cc), so that the runs that read and write no database,
// nearly all of them, never map it and its own libraries; on Windows they
// are odbc32's, linked with the program (odbc_api_win.cc).
#ifndef VEXOREC_INPUT_ODBC_API_H_
#define VEXOREC_INPUT_ODBC_API_H_

#ifdef _WIN32
#include <windows.h>
#undef DeleteFile  // Env::DeleteFile, not the Windows macro.
#endif
#include <sql.h>
#include <sqlext.h>

#include <string>

namespace vexorec {

struct OdbcApi {
  decltype(&SQLAllocHandle) AllocHandle;
  decltype(&SQLBindParameter) BindParameter;
  decltype(&SQLDescribeCol) DescribeCol;
  decltype(&SQLDisconnect) Disconnect;
  decltype(&SQLDriverConnect) DriverConnect;
  decltype(&SQLEndTran) EndTran;
  decltype(&SQLExecDirect) ExecDirect;
  decltype(&SQLFetch) Fetch;
  decltype(&SQLFreeHandle) FreeHandle;
  decltype(&SQLGetData) GetData;
  decltype(&SQLGetDiagRec) GetDiagRec;
  decltype(&SQLNumResultCols) NumResultCols;
  decltype(&SQLSetConnectAttr) SetConnectAttr;
  decltype(&SQLSetEnvAttr) SetEnvAttr;
};

// The driver manager's functions, loaded once per process; nullptr, with
// `error` set to why, when the driver manager cannot be had.
const OdbcApi* Odbc(std::string* error);

}  // namespace vexorec

#endif  // VEXOREC_INPUT_ODBC_API_H_
