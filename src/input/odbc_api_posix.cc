// SPDX-License-Identifier: Apache-2.0
#include <dlfcn.h>

#include "input/odbc_api.h"

namespace vexorec {

namespace {

// Loads unixODBC at run time and fills the OdbcApi table by symbol name. Odbc does this on its
// first call and keeps the outcome, good or bad, for the life of the process, so a failed load is
// not tried again. The table is handed out only when every symbol was found, so callers need not
// test single pointers.
template <typename F>
bool Resolve(void* lib, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(lib, name));
  return *out != nullptr;
}

}  // namespace

const OdbcApi* Odbc(std::string* error) {
  // Declared before api because the initialiser below writes to it.
  static std::string load_error;
  static const OdbcApi* api = []() -> const OdbcApi* {
    void* lib = dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      load_error = why ? why : "libodbc.so.2 cannot be loaded";
      return nullptr;
    }
    // Static, so the returned pointer stays valid after the lambda ends.
    static OdbcApi a;
    if (!Resolve(lib, "SQLAllocHandle", &a.AllocHandle) ||
        !Resolve(lib, "SQLBindParameter", &a.BindParameter) ||
        !Resolve(lib, "SQLDescribeCol", &a.DescribeCol) ||
        !Resolve(lib, "SQLDisconnect", &a.Disconnect) ||
        !Resolve(lib, "SQLDriverConnect", &a.DriverConnect) ||
        !Resolve(lib, "SQLEndTran", &a.EndTran) || !Resolve(lib, "SQLExecDirect", &a.ExecDirect) ||
        !Resolve(lib, "SQLFetch", &a.Fetch) || !Resolve(lib, "SQLFreeHandle", &a.FreeHandle) ||
        !Resolve(lib, "SQLGetData", &a.GetData) || !Resolve(lib, "SQLGetDiagRec", &a.GetDiagRec) ||
        !Resolve(lib, "SQLNumResultCols", &a.NumResultCols) ||
        !Resolve(lib, "SQLSetConnectAttr", &a.SetConnectAttr) ||
        !Resolve(lib, "SQLSetEnvAttr", &a.SetEnvAttr)) {
      load_error = "libodbc.so.2 lacks a function";
      return nullptr;
    }
    return &a;
  }();
  if (!api) *error = load_error;
  return api;
}

}  // namespace vexorec
