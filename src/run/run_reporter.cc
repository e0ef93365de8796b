// SPDX-License-Identifier: Apache-2.0
#include "run/run_reporter.h"

#include "base/dos_error.h"
#include "core/output_files.h"

namespace vexorec {

RunReporter::RunReporter(Env* env) : Reporter(env), env_(env) {}

bool RunReporter::ResultLines(const std::string& lines) {
  return files_ != nullptr && Append(files_->result, lines, /*is_result=*/true);
}

void RunReporter::ErrorLine(const std::string& text) {
  if (files_ != nullptr) Append(files_->error, LineValue(text) + "\r\n", /*is_result=*/false);
}

bool RunReporter::Append(const std::string& file, const std::string& data, bool is_result) {
  // A run that names no such file keeps no lines.
  if (file.empty()) return false;
  if (env_->AppendFile(file, data, kLinesFileMode, durable_ ? Sync::kDurable : Sync::kNone)) {
    return true;
  }
  const int number = env_->LastFileError();
  bool& unwritten = is_result ? result_unwritten_ : error_unwritten_;
  if (!unwritten) Warn(ErrorPrefix(number) + "\r\nAL ESCRIBIR ARCHIVO " + file, "");
  unwritten = true;
  // The error file tells why the result line is missing, when it can.
  if (is_result) ErrorLine(ErrorPrefix(number) + " AL ESCRIBIR " + file);
  return false;
}

}  // namespace vexorec
