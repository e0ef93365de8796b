// SPDX-License-Identifier: Apache-2.0
// The run's own reporter: the one place that writes the result file
// (vexocae.csv) and the error file (vexoerro.txt). Each line is appended
// checked (Env::AppendFile, created with kLinesFileMode): it reaches the
// file whole or not at all; once MakeLinesDurable was called it is also
// flushed, with a new file's folder entry. A line that cannot be written is
// told in a warning box in every mode (once per file and run) "ERROR nnnn
// TEXT\r\nAL ESCRIBIR ARCHIVO " + the file; a result line that cannot be
// written also gives the error line "ERROR nnnn TEXT AL ESCRIBIR " + the
// file; and the run's outcome counts as not recorded (Unrecorded). A file
// name left empty (before the run names its files) keeps no lines and
// reports nothing.
#ifndef VEXOREC_RUN_RUN_REPORTER_H_
#define VEXOREC_RUN_RUN_REPORTER_H_

#include <set>
#include <string>

#include "core/reporter.h"
#include "core/settings.h"

namespace vexorec {

class RunReporter final : public Reporter {
 public:
  explicit RunReporter(Env* env);

  // The result and error files are the ones `files` names when a line is
  // written. Until this is called the reporter keeps no lines.
  void WriteLinesTo(const RunFiles* files) { files_ = files; }

  bool ResultLines(const std::string& lines) override;
  void ErrorLine(const std::string& text) override;
  bool Unrecorded() const override { return result_unwritten_ || error_unwritten_; }
  bool WroteLines() const override { return wrote_lines_; }
  void MakeLinesDurable() override { durable_ = true; }
  void ClaimLineFiles() override { own_ = true; }
  std::string PlantedLineFile() override;

 private:
  // Appends `data` to `file`, or reports why it could not.
  bool Append(const std::string& file, const std::string& data, bool is_result);

  Env* env_;
  const RunFiles* files_ = nullptr;
  bool result_unwritten_ = false;
  bool error_unwritten_ = false;
  bool wrote_lines_ = false;
  bool durable_ = false;
  bool own_ = false;
  // The files this run's lines created since ClaimLineFiles.
  std::set<std::string> written_;
};

namespace internal {
// Holds the reporter so that it is built before the context that refers to it.
struct RunReporterHolder {
  explicit RunReporterHolder(Env* env) : reporter(env) {}
  RunReporter reporter;
};
}  // namespace internal

// A run context that reports through its own RunReporter, writing to the
// result and error files its settings name: what a run of vexorec runs
// with, and what the tests of every folder use.
class ReportedRun : private internal::RunReporterHolder, public RunContext {
 public:
  explicit ReportedRun(Env* env) : RunReporterHolder(env), RunContext(env, reporter) {
    reporter.WriteLinesTo(&s.files);
  }
  RunReporter& run_reporter() { return reporter; }
};

}  // namespace vexorec

#endif  // VEXOREC_RUN_RUN_REPORTER_H_
