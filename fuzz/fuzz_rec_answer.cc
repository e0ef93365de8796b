// SPDX-License-Identifier: Apache-2.0
// A REC answer of any content: the flattening (ReadRecAnswer), the report of
// faults and service errors (ReportRecErrors) and the walk of a listing page
// must end normally.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/test_env.h"
#include "rec/listing.h"
#include "rec/response_reader.h"
#include "run/run_reporter.h"

using namespace vexorec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TempDir dir;  // also the working folder (valores.txt)
  std::string text(reinterpret_cast<const char*>(data), size);
  TestEnv env;
  ReportedRun run(&env);
  run.s.version = "VEXOREC";
  run.s.files.error = dir.File("vexoerro.txt");
  run.s.params.silent = size % 2 == 0;
  ResponsePairs pairs = ReadRecAnswer(run, text, "TODOS");
  ReportRecErrors(run, pairs);
  const std::string more = LookupByName(pairs, "HAYMAS");
  const std::string page = LookupByName(pairs, "NROPAGINA");
  ListingLines(pairs, more, page);
  NextListingPage(more, page, 1);
  env.DeleteFile(run.s.files.error);
  return 0;
}
