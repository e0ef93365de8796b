// SPDX-License-Identifier: Apache-2.0
// Test support: the MariaDB server that scripts/test-services starts for the
// tests, and scratch databases on it.
//
// The connection facts are read from the environment (VEXOREC_TEST_DB_HOST,
// _PORT, _USER, _PASSWORD) or, when those are not set, from the file
// build/test-services.env that the script writes, looked for above the test
// binary. When neither is there the tests that need the server skip.
#ifndef VEXOREC_INPUT_TEST_DATABASE_H_
#define VEXOREC_INPUT_TEST_DATABASE_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/odbc.h"

namespace vexorec {

struct TestDbFacts {
  std::string host;
  std::string port;
  std::string user;
  std::string password;
};

// The facts of the running test server; nullopt when there is none.
std::optional<TestDbFacts> FindTestDatabase();

// What a skipped test says.
constexpr char kNoTestDatabase[] =
    "no MariaDB test server (start it with scripts/test-services start)";

// A database of its own for one test, created empty on the test server and
// dropped with the object. Tests running in parallel each get their own.
class ScratchDatabase {
 public:
  // `tag` becomes part of the database name (letters, digits and '_').
  ScratchDatabase(const TestDbFacts& facts, const std::string& tag);
  ~ScratchDatabase();

  // False when the server refused to create it (error() says why).
  bool ok() const { return conn_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }

  // Runs statements on the scratch database; false (with error()) on the
  // first failure.
  bool Run(const std::vector<std::string>& statements);
  // A query's rows; fails the calling test through error() when refused.
  OdbcRows Query(const std::string& sql);

 private:
  TestDbFacts facts_;
  std::string name_;
  std::string error_;
  std::unique_ptr<OdbcConnection> conn_;
};

// The connection string of the MySQL source for these facts, with an
// optional database.
std::string TestConnectionString(const TestDbFacts& facts, const std::string& database);

}  // namespace vexorec

#endif  // VEXOREC_INPUT_TEST_DATABASE_H_
