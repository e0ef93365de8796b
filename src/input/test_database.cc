// SPDX-License-Identifier: Apache-2.0
#include "input/test_database.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "base/path.h"
#include "core/output_files.h"

namespace vexorec {

namespace {

// Finds the test server and manages throwaway databases on it. FindTestDatabase takes the facts
// from the environment or from a file of assignments, split at the first '=' of a line so that
// values may contain more, and tries them by connecting. ScratchDatabase creates and drops its
// database over short-lived connections that name no database, and keeps another one open for its
// statements.
std::map<std::string, std::string> ReadAssignments(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// Climbs from the test binary's folder through at most five levels. For a binary in /r/build/bin/
// the third level, /r/, finds build/test-services.env.
std::string FactsFile() {
  std::string dir = FolderOf(DefaultEnv()->ExecutablePath());
  for (int level = 0; level < 5 && !dir.empty(); ++level) {
    for (const char* candidate : {"build/test-services.env", "test-services.env"}) {
      std::string path = dir + candidate;
      if (DefaultEnv()->FileExists(path)) return path;
    }
    // The folder ends in a separator, which is cut off so that FolderOf yields the parent.
    dir = FolderOf(dir.substr(0, dir.size() - 1));
  }
  return "";
}

std::unique_ptr<OdbcConnection> Open(const TestDbFacts& facts, const std::string& database,
                                     std::string* error) {
  OdbcError e;
  auto conn = OdbcConnection::Connect(TestConnectionString(facts, database), 10, &e);
  if (!conn) *error = std::to_string(e.native) + " " + e.text;
  return conn;
}

}  // namespace

std::optional<TestDbFacts> FindTestDatabase() {
  std::map<std::string, std::string> values;
  for (const char* key : {"VEXOREC_TEST_DB_HOST", "VEXOREC_TEST_DB_PORT", "VEXOREC_TEST_DB_USER",
                          "VEXOREC_TEST_DB_PASSWORD"}) {
    if (const char* v = std::getenv(key)) values[key] = v;
  }
  // The environment counts only when all four variables are set; otherwise the file replaces the
  // whole map, so the two sources never mix.
  if (values.size() < 4) {
    std::string file = FactsFile();
    if (file.empty()) return std::nullopt;
    values = ReadAssignments(file);
  }
  TestDbFacts facts{values["VEXOREC_TEST_DB_HOST"], values["VEXOREC_TEST_DB_PORT"],
                    values["VEXOREC_TEST_DB_USER"], values["VEXOREC_TEST_DB_PASSWORD"]};
  if (facts.host.empty() || facts.port.empty()) return std::nullopt;
  // The file may outlive its server: only a server that answers counts.
  std::string error;
  if (!Open(facts, "", &error)) return std::nullopt;
  return facts;
}

// Has the same form as the MYSQL string that ConnectSqlSource builds, so both reach the server
// through the same driver.
std::string TestConnectionString(const TestDbFacts& facts, const std::string& database) {
  return "DRIVER={MySQL ODBC 5.3 ANSI Driver};DATABASE=" + database + ";SERVER=" + facts.host +
         ";port=" + facts.port + ";UID=" + facts.user + ";PWD=" + facts.password + ";";
}

// The tag is cut to 40 characters to keep the name within MySQL's limit of 64, and the process id
// separates test processes running in parallel.
ScratchDatabase::ScratchDatabase(const TestDbFacts& facts, const std::string& tag)
    : facts_(facts), name_("vx_" + tag.substr(0, 40) + "_" + std::to_string(getpid())) {
  std::unique_ptr<OdbcConnection> admin = Open(facts_, "", &error_);
  if (!admin) return;
  OdbcError e;
  // Dropping first clears a leftover database of the same name, as process ids can repeat.
  if (!admin->Execute("DROP DATABASE IF EXISTS " + name_, {}, &e) ||
      !admin->Execute("CREATE DATABASE " + name_ + " CHARACTER SET latin1", {}, &e)) {
    error_ = e.text;
    return;
  }
  conn_ = Open(facts_, name_, &error_);
}

ScratchDatabase::~ScratchDatabase() {
  // Closes the working connection before its database is dropped; a failed drop is not reported.
  conn_.reset();
  std::string error;
  if (std::unique_ptr<OdbcConnection> admin = Open(facts_, "", &error)) {
    OdbcError e;
    admin->Execute("DROP DATABASE IF EXISTS " + name_, {}, &e);
  }
}

// Statements before the failing one stay in effect; nothing is rolled back here.
bool ScratchDatabase::Run(const std::vector<std::string>& statements) {
  if (!conn_) return false;
  for (const std::string& sql : statements) {
    OdbcError e;
    if (!conn_->Execute(sql, {}, &e)) {
      error_ = sql + ": " + e.text;
      return false;
    }
  }
  return true;
}

OdbcRows ScratchDatabase::Query(const std::string& sql) {
  OdbcRows rows;
  OdbcError e;
  if (!conn_ || !conn_->Query(sql, {}, &rows, &e)) error_ = sql + ": " + e.text;
  return rows;
}

}  // namespace vexorec
