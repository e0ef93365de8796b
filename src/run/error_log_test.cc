// SPDX-License-Identifier: Apache-2.0
#include "run/error_log.h"

#include <gtest/gtest.h>

#include "base/test_env.h"

namespace vexorec {
namespace {

// The two flags pick the variants under test. Without `banner` the optional version_banner stays
// unset, which must drop its line from the entry. The month and day differ (5 and 11), so swapping
// them would show.
ErrorLogFacts Facts(bool spanish, bool banner) {
  ErrorLogFacts f;
  f.program_path = "/opt/vexorec/vexorec";
  if (banner) f.version_banner = "VEXOREC 1.0.0 13/12/2026";
  f.now = DateTime{2022, 5, 11, 12, 41, 0, 0};
  f.computer = "PLANTA1";
  f.user = "ventas";
  f.message = "Error BASE/1132  Bound error";
  // The trailing blanks are deliberate: the expected entry has "<br>" right after "generate.cc",
  // so BuildLogEntry has to trim them.
  f.stack = {"Called from GenerateWaybill (120) in rec/generate.cc   ",
             "Called from RunVexorec (12)"};
  f.spanish = spanish;
  return f;
}

TEST(ErrorLogTest, EntryIsBuiltLineByLine) {
  EXPECT_EQ(BuildLogEntry(Facts(false, true)),
            "<HR>\r\n<p class=\"updated\">Application: /opt/vexorec/vexorec<br>\r\n"
            "Version: VEXOREC 1.0.0 13/12/2026<br>\r\n"
            "Date: 11/05/2022  Time: 12:41:00<br>\r\n"
            "Version: OOHG Ver. 2019.02.27<br>\r\n"
            "Alias in use:<br>\r\n"
            "Computer Name: PLANTA1<br>\r\n"
            "User Name: ventas<br>\r\n"
            "Error: Error BASE/1132  Bound error<br>\r\n"
            "</p>Called from GenerateWaybill (120) in rec/generate.cc<br>\r\n"
            "Called from RunVexorec (12)<br>\r\n");
  std::string spanish = BuildLogEntry(Facts(true, false));
  // With no banner the whole line goes, not just its value. The search text includes "VEXOREC"
  // because the entry has a second line about a version, the OOHG one.
  EXPECT_EQ(spanish.find("Version: VEXOREC"), std::string::npos);
  // \xF3 is a single byte, the accented o of the Windows Latin code page, so the log is not UTF-8.
  // The expected text runs straight from the application line to the date, which also shows that
  // no empty banner line is left between them.
  EXPECT_NE(spanish.find("Aplicaci\xF3n: /opt/vexorec/vexorec<br>\r\n"
                         "Fecha: 11/05/2022  Hora: 12:41:00<br>\r\n"
                         "Versi\xF3n Compilador: OOHG Ver. 2019.02.27<br>\r\n"
                         "Alias en uso:<br>\r\nNombre de Equipo: PLANTA1<br>\r\n"
                         "Nombre de Usuario: ventas<br>\r\n"),
            std::string::npos);
}

TEST(ErrorLogTest, NewestEntryGoesBetweenHeaderAndOlderEntries) {
  std::string first = MergeErrorLog("", "<HR>\r\n<p class=\"updated\">ONE", false);
  const std::string header =
      "<HTML><HEAD><TITLE>ooHG Errors Log</TITLE></HEAD>\r\n<style> body{ font-family: "
      "sans-serif;background-color: #ffffff;font-size: 75%;color: #000000;}h1{font-family: "
      "sans-serif;font-size: 150%;color: #0000cc;font-weight: bold;background-color: "
      "#f0f0f0;}.updated{font-family: sans-serif;color: #cc0000;font-size: "
      "110%;}.normaltext{font-family: sans-serif;font-size: 100%;color: #000000;font-weight: "
      "normal;text-transform: none;text-decoration: none;}</style><BODY>\r\n<H1 "
      "Align=Center>ooHG Errors Log</H1><br>\r\n";
  EXPECT_EQ(first, header + "<HR>\r\n<p class=\"updated\">ONE");
  // An existing log keeps its header, even in the other language.
  std::string second = MergeErrorLog(first, "<HR>\r\n<p class=\"updated\">TWO", true);
  // The header is whatever precedes the first "<HR>" marker of the old log. TWO goes in at that
  // point and ONE follows unchanged; the Spanish flag has no effect because a header is already
  // there.
  EXPECT_EQ(second, header + "<HR>\r\n<p class=\"updated\">TWO<HR>\r\n<p class=\"updated\">ONE");
  // A file without an entry marker gets a fresh header before all of it.
  std::string foreign = MergeErrorLog("old text", "<HR>\r\n<p class=\"updated\">NEW", true);
  // rfind with position 0 can match only at the start of the string, so this is a "begins with"
  // check.
  EXPECT_EQ(foreign.rfind("<HTML><HEAD><TITLE>Registro de Errores de ooHG</TITLE>", 0), 0u);
  EXPECT_NE(foreign.find("<H1 Align=Center>Registro de Errores de ooHG</H1><br>\r\n<HR>"),
            std::string::npos);
  // The last 11 characters are the 3 of "NEW" and the 8 of "old text": the old content is kept
  // whole, after the new entry.
  EXPECT_EQ(foreign.substr(foreign.size() - 11), "NEWold text");
}

// A null pointer or a negative subcode leaves that optional field unset, which is not the same as
// empty or 0: the message shows unset parts as question marks.
ErrorRecord Record(int severity, const char* subsystem, long subcode, const char* description) {
  ErrorRecord r;
  r.severity = severity;
  if (subsystem) r.subsystem = subsystem;
  if (subcode >= 0) r.subcode = subcode;
  if (description) r.description = description;
  return r;
}

TEST(ErrorLogTest, MessageComposition) {
  // Severity 0 is worded as a warning, like 1. Both filename and operation are set here, and the
  // expected message names only the file; the `argument` record has no filename, so its operation
  // is shown instead.
  ErrorRecord open_error = Record(0, "DBFNTX", 1001, "Open error");
  open_error.filename = "vexocabe.dbf";
  open_error.operation = "USE";
  open_error.oscode = 2;
  ErrorRecord argument = Record(2, "BASE", -1, "Argument error <x> & y");
  argument.operation = "SUBSTR";
  struct Case {
    ErrorRecord record;
    bool spanish;
    const char* message;
  } cases[] = {
      {Record(2, nullptr, -1, nullptr), false, "Error ?\?\?/?\?\?"},
      {Record(1, "BASE", 1132, "Bound error"), false, "Warning BASE/1132  Bound error"},
      {open_error, true, "Advertencia DBFNTX/1001  Open error: vexocabe.dbf (DOS Error 2)"},
      {argument, false, "Error BASE/?\?\?  Argument error <x> & y: SUBSTR"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposeErrorMessage(c.record, c.spanish), c.message);
  }
}

// Sets only the fields that DecideError's rules turn on; severity keeps its default of 2.
ErrorRecord Settle(int gencode, int oscode, bool retry, bool substitute, bool by_default) {
  ErrorRecord r;
  r.gencode = gencode;
  r.oscode = oscode;
  r.canretry = retry;
  r.cansubstitute = substitute;
  r.candefault = by_default;
  return r;
}

TEST(ErrorLogTest, SettledErrors) {
  struct Case {
    ErrorRecord record;
    ErrorAction action;
  } cases[] = {
      {Settle(5, 0, false, true, false), ErrorAction::kSubstituteZero},
      {Settle(5, 0, false, false, false), ErrorAction::kReport},
      {Settle(41, 0, true, false, false), ErrorAction::kRetry},
      {Settle(21, 32, false, false, true), ErrorAction::kDefault},
      {Settle(21, 5, false, false, true), ErrorAction::kReport},
      {Settle(40, 0, false, false, true), ErrorAction::kDefault},
      {Settle(40, 0, false, false, false), ErrorAction::kReport},
  };
  for (const auto& c : cases) EXPECT_EQ(DecideError(c.record), c.action);
  // The flag is a global that outlives a test, so it is cleared first to show that the call below
  // sets it. Only a record that a rule settles may be passed there, since a reported one would end
  // the test process.
  lock_error_settled = false;
  EXPECT_EQ(RaiseRuntimeError(Settle(40, 0, false, false, true)), ErrorAction::kDefault);
  EXPECT_TRUE(lock_error_settled);
  EXPECT_EQ(DivideOrZero(6, 3), 2);
  EXPECT_EQ(DivideOrZero(1, 0), 0);  // Settled quietly: no report, no exit.
}

TEST(ErrorLogTest, ScreenText) {
  EXPECT_EQ(ScreenText("Error X/1", {"Called from A (1)", "Called from B (2)"}),
            "OOHG Ver. 2019.02.27\r\nError X/1\r\nCalled from A (1)\r\nCalled from B (2)\r\n");
}

// An Env in which the file "planted/ErrorLog.htm" exists but is not the
// user's own (another user's, or a link).
class PlantedLogEnv : public TestEnv {
 public:
  // Refuses the one path without looking at the disk, so the case needs no second user or real
  // link. The caller gets false, an empty `out` and, if it passed a pointer, *planted set to true.
  bool ReadOwnFileBounded(const std::string& path, std::string* out, size_t max_bytes,
                          bool* planted) override {
    if (path != "planted/ErrorLog.htm") {
      return TestEnv::ReadOwnFileBounded(path, out, max_bytes, planted);
    }
    out->clear();
    if (planted) *planted = true;
    return false;
  }
};

// The user's own log (or none) is written where it always was; one that is
// not the user's to add to (planted, or too long to read back) is left as
// it is and the entry goes to the private folder, or nowhere without one.
TEST(ErrorLogTest, AnUnusableLogIsLeftAloneAndTheEntryGoesToThePrivateFolder) {
  TempDir dir;
  PlantedLogEnv env;
  // "missing" is left out on purpose; the last part of the test uses it as a private folder that
  // cannot be written.
  for (const char* folder : {"new", "own", "planted", "long", "private"}) {
    ASSERT_TRUE(env.MakeDirs(folder));
  }
  env.private_folder = "private/";
  const std::string entry = "<HR>\r\n<p class=\"updated\">NEW";
  const std::string older = "<HR>\r\n<p class=\"updated\">OLD";
  // "HEAD" stands in for a header: it comes before the first marker, so the merge must put the new
  // entry right after it.
  ASSERT_TRUE(env.WriteFile("own/ErrorLog.htm", "HEAD" + older, 0600));
  ASSERT_TRUE(env.WriteFile("planted/ErrorLog.htm", "planted", 0600));
  // One byte over the limit, the shortest log that is too long to read back.
  const std::string long_log(kErrorLogLimit + 1, 'x');
  ASSERT_TRUE(env.WriteFile("long/ErrorLog.htm", long_log, 0600));
  struct Case {
    const char* folder;
    std::string path;
    bool diverted;
  };
  // The order matters for the private log: the "planted" case creates it and the "long" case then
  // adds to it.
  for (const Case& c :
       {Case{"new/", "new/ErrorLog.htm", false}, Case{"own/", "own/ErrorLog.htm", false},
        Case{"planted/", "private/ErrorLog.htm", true},
        Case{"long/", "private/ErrorLog.htm", true}}) {
    const ErrorLogPlace place = WriteErrorLog(&env, c.folder, entry, false);
    EXPECT_EQ(place.path, c.path) << c.folder;
    EXPECT_EQ(place.diverted, c.diverted) << c.folder;
  }
  std::string log;
  ASSERT_TRUE(env.ReadOwnFile("own/ErrorLog.htm", &log));
  EXPECT_EQ(log, "HEAD" + entry + older);
  ASSERT_TRUE(env.ReadFile("planted/ErrorLog.htm", &log));
  EXPECT_EQ(log, "planted");
  // The explicit size lets the oversized file be read in full for the comparison.
  ASSERT_TRUE(env.ReadFile("long/ErrorLog.htm", &log, kErrorLogLimit + 1));
  EXPECT_EQ(log, long_log);
  // The private log got both diverted entries, newest first.
  ASSERT_TRUE(env.ReadOwnFile("private/ErrorLog.htm", &log));
  // Both entries have the same text, so the check is on position: the first copy starts exactly
  // one entry length before the last, meaning two copies back to back.
  EXPECT_EQ(log.find(entry), log.rfind(entry) - entry.size());
  // This call writes a third entry to the private log, so it has to come after the check for two.
  EXPECT_EQ(DivertedLogLine(WriteErrorLog(&env, "planted/", entry, true), true),
            "ErrorLog.htm no es del usuario: registro escrito en private/ErrorLog.htm\r\n");

  env.private_folder = "missing/";
  const ErrorLogPlace nowhere = WriteErrorLog(&env, "planted/", entry, false);
  EXPECT_EQ(nowhere.path, "");
  // An empty path alone would not tell this from a folder that is merely read-only; diverted stays
  // true because the log there was refused.
  EXPECT_TRUE(nowhere.diverted);
  EXPECT_EQ(DivertedLogLine(nowhere, false),
            "ErrorLog.htm is not the user's own: the log could not be written\r\n");
}

}  // namespace
}  // namespace vexorec
