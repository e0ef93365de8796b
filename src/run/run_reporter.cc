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

std::string RunReporter::PlantedLineFile() {
  if (!own_ || files_ == nullptr) return "";
  for (const std::string* file : {&files_->result, &files_->error}) {
    if (!file->empty() && written_.count(*file) == 0 && env_->FileExists(*file)) return *file;
  }
  return "";
}

bool RunReporter::Append(const std::string& file, const std::string& data, bool is_result) {
  // A run that names no such file keeps no lines.
  if (file.empty()) return false;
  wrote_lines_ = true;
  const Sync sync = durable_ ? Sync::kDurable : Sync::kNone;
  bool foreign = false;
  const bool written = own_ ? env_->AppendOwnFile(file, data, kLinesFileMode, sync,
                                                  written_.count(file) == 0, &foreign)
                            : env_->AppendFile(file, data, kLinesFileMode, sync);
  if (written) {
    if (own_) written_.insert(file);
    return true;
  }
  const int number = env_->LastFileError();
  bool& unwritten = is_result ? result_unwritten_ : error_unwritten_;
  if (foreign) {
    // Someone else's file at the name: nothing of this run goes into it.
    if (!unwritten) {
      Warn("ARCHIVO NO CONFIABLE: " + file +
               "\r\nNO PERTENECE A ESTA EJECUCION: OTRO USUARIO LO CREO O REEMPLAZO"
               "\r\nNO SE ESCRIBE EN EL",
           "");
    }
    unwritten = true;
    if (is_result) ErrorLine("ARCHIVO NO CONFIABLE: " + file);
    return false;
  }
  if (!unwritten) Warn(ErrorPrefix(number) + "\r\nAL ESCRIBIR ARCHIVO " + file, "");
  unwritten = true;
  // The error file tells why the result line is missing, when it can.
  if (is_result) ErrorLine(ErrorPrefix(number) + " AL ESCRIBIR " + file);
  return false;
}

}  // namespace vexorec
