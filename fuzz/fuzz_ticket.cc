// SPDX-License-Identifier: Apache-2.0
// A stored ticket file of any content: the access-ticket reader and the
// ticket judgement must end normally, whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/test_env.h"
#include "core/output_files.h"
#include "run/run_reporter.h"
#include "wsaa/ticket_store.h"
#include "wsaa/ticket_xml.h"

using namespace vexorec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TempDir dir;  // the working folder, removed at exit
  std::string text(reinterpret_cast<const char*>(data), size);
  TestEnv env;
  env.now = DateTime{2021, 8, 1, 20, 0, 0, 0};
  // No WSAA: a renewal fails at once.
  env.http = [](const HttpRequest&) {
    HttpResponse r;
    r.unreachable = true;
    r.error = "Could not connect";
    return r;
  };
  env.process = [](const std::vector<std::string>&, const std::string&) { return ProcessResult{}; };
  ReportedRun run(&env);
  run.s.version = "VEXOREC";
  run.s.files.error = "vexoerro.txt";
  ReadTicketXml(run, text, "TA");
  WriteWhole(&env, "vexorec_20123456789_test.tkt", text);
  OperationState op;
  GetAccessTicket(run, op, "vexorec_20123456789_test.tkt", "20123456789");
  return 0;
}
