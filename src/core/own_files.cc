// SPDX-License-Identifier: Apache-2.0
#include "core/own_files.h"

namespace vexorec {

// Reads files that count only when Env::ReadOwnFile accepts them, and warns about one that it
// refuses as foreign.
std::string ForeignFileWarning(const std::string& path) {
  return "ARCHIVO NO CONFIABLE: " + path +
         "\r\nNO PERTENECE A ESTE USUARIO O OTROS USUARIOS PUEDEN MODIFICARLO"
         "\r\nNO SE USA: SE REEMPLAZA POR UNO NUEVO";
}

bool ReportForeignFile(RunContext& run, const std::string& path) {
  std::string content;
  bool foreign = false;
  // Called for the foreign flag alone: the result and the content are dropped, so a missing file
  // and an accepted one both end in false.
  run.env->ReadOwnFile(path, &content, &foreign);
  content.clear();
  if (foreign) run.report.Warn(ForeignFileWarning(path), run.s.version);
  return foreign;
}

bool ReadOwnWhole(Env* env, const std::string& file, std::string* content) {
  if (!env->ReadOwnFile(file, content)) return false;
  if (!content->empty() && content->back() == '\x1a') content->pop_back();
  return true;
}

}  // namespace vexorec
