// SPDX-License-Identifier: Apache-2.0
// Input files of any content: ReadDelimitedFile and the CSV waybill reader must
// end normally. The bytes up to the first NUL are the header file, the rest
// the item file (all of them both files when there is no NUL).
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/test_env.h"
#include "core/output_files.h"
#include "input/csv_file.h"
#include "input/csv_reader.h"
#include "run/run_reporter.h"

using namespace vexorec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TempDir dir;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  ParseDelimited(bytes);
  size_t nul = bytes.find('\0');
  std::string header = nul == std::string::npos ? bytes : bytes.substr(0, nul);
  std::string items = nul == std::string::npos ? bytes : bytes.substr(nul + 1);

  TestEnv env;
  ReportedRun run(&env);
  run.s.version = "VEXOREC";
  run.s.files.header_csv = dir.File("vexocabe.csv");
  run.s.files.items_csv = dir.File("vexoitem.csv");
  run.s.files.error = dir.File("vexoerro.txt");
  run.s.default_punto_emision = size % 2 ? "7" : "";
  run.s.debug = size % 3 == 0;
  env.WriteFile(run.s.files.header_csv, header, 0644);
  env.WriteFile(run.s.files.items_csv, items, 0644);
  ReadCsvInput(run);
  env.DeleteFile(run.s.files.error);
  return 0;
}
