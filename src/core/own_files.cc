// SPDX-License-Identifier: Apache-2.0
#include "core/own_files.h"

#include "base/dos_error.h"

namespace vexorec {

// Reads and locks files that must belong to the user, and words the boxes shown when that fails.
// ReportForeignFile and ReadOwnWhole both rest on Env::ReadOwnFile, the first for its verdict and
// the second for the content. TakeOwnLock passes every state but kTaken to ReportLockFailure,
// which picks the box.
std::string ForeignFileWarning(const std::string& path) {
  return "ARCHIVO NO CONFIABLE: " + path +
         "\r\nNO PERTENECE A ESTE USUARIO O OTROS USUARIOS PUEDEN MODIFICARLO"
         "\r\nNO SE USA: SE REEMPLAZA POR UNO NUEVO";
}

bool ReportForeignFile(RunContext& run, const std::string& path) {
  std::string content;
  bool foreign = false;
  // The result is ignored because a missing file fails too; only the flag tells a refused file
  // from an absent one.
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

bool TakeOwnLock(RunContext& run, const std::string& path, std::unique_ptr<FileLock>* lock) {
  const LockState state = run.env->LockFile(path, kOwnLockWaitSeconds, lock);
  if (state == LockState::kTaken) return true;
  // No other file call belongs between the lock attempt and this report, since the kUnavailable
  // box takes its number from LastFileError.
  ReportLockFailure(run, path, state);
  return false;
}

void ReportLockFailure(RunContext& run, const std::string& path, LockState state) {
  switch (state) {
    case LockState::kTaken:
      return;
    case LockState::kBusy:
      // The text quotes kOwnLockWaitSeconds, so a caller that locks by itself must wait that same
      // time for it to be true.
      run.report.Warn("ARCHIVO BLOQUEADO POR OTRO PROCESO: " + path + "\r\nSE ESPERARON " +
                          std::to_string(kOwnLockWaitSeconds) + " SEGUNDOS",
                      run.s.version);
      return;
    case LockState::kForeign:
      run.report.Warn(ForeignLockWarning(path), run.s.version);
      return;
    case LockState::kUnavailable:
      break;
  }
  run.report.Warn(ErrorPrefix(run.env->LastFileError()) + "\r\nAL BLOQUEAR ARCHIVO " + path,
                  run.s.version);
}

std::string ForeignLockWarning(const std::string& path) {
  return "ARCHIVO NO CONFIABLE: " + path +
         "\r\nNO ES UN ARCHIVO COMUN DE UN USUARIO QUE PUEDA USARLO"
         "\r\nNO SE BLOQUEA NI SE TOCA: BORRELO PARA CONTINUAR";
}

std::string NoPrivateFolderText() {
  return "NO SE PUEDE CREAR NI USAR LA CARPETA PRIVADA DEL USUARIO\r\n"
         "(XDG_RUNTIME_DIR, XDG_CACHE_HOME O HOME EN LINUX; LOCALAPPDATA EN WINDOWS)\r\n"
         "SIN ELLA NO SE PUEDE GUARDAR NI PEDIR EL TICKET DE ACCESO CON SEGURIDAD";
}

}  // namespace vexorec
