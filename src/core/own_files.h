// SPDX-License-Identifier: Apache-2.0
// Files a run reads back from the input, output and working folders that
// steer what it does (the stored ticket, the certificate and key cut from
// the certificate file): they are the run's own only when Env::ReadOwnFile
// accepts them. One that exists but is not (another owner, writable by
// others, a link) may have been put there by someone else: it is treated as
// absent, the run makes its own in its place, and a box says so.
#ifndef VEXOREC_CORE_OWN_FILES_H_
#define VEXOREC_CORE_OWN_FILES_H_

#include <memory>
#include <string>

#include "base/env.h"
#include "core/settings.h"

namespace vexorec {

// True when the file at `path` exists and Env::ReadOwnFile refuses it; the
// warning ForeignFileWarning(path) has then been shown (in every mode). A
// missing file or the user's own gives false and shows nothing.
bool ReportForeignFile(RunContext& run, const std::string& path);

// "ARCHIVO NO CONFIABLE: " + path + ", the reason and what the run does.
std::string ForeignFileWarning(const std::string& path);

// ReadWhole (core/output_files.h) through Env::ReadOwnFile: the content
// without one trailing 0x1A byte; false, with *content empty, for a file
// that is missing, unreadable or not the user's own.
bool ReadOwnWhole(Env* env, const std::string& file, std::string* content);

// Takes the lock file `path` of the user's private folder (Env::LockFile,
// waiting kOwnLockWaitSeconds). True with *lock set; else false after a
// warning box that names the file and says why: another process kept it
// all that time ("ARCHIVO BLOQUEADO POR OTRO PROCESO: "), it is not the
// user's own (ForeignLockWarning) or it could not be locked at all
// ("ERROR nnnn TEXT\r\nAL BLOQUEAR ARCHIVO " + path).
bool TakeOwnLock(RunContext& run, const std::string& path, std::unique_ptr<FileLock>* lock);

// The warning box TakeOwnLock shows when Env::LockFile gave `state` (not
// kTaken) for `path`.
void ReportLockFailure(RunContext& run, const std::string& path, LockState state);

// "ARCHIVO NO CONFIABLE: " + path + " for a lock file that is a link, not a
// regular file, or a file of a user who may not lock it, and that the run
// leaves alone and does not lock.
std::string ForeignLockWarning(const std::string& path);

// The box a run shows when the user has no private folder
// (Env::PrivateFolder gives ""), and the error line it then writes.
std::string NoPrivateFolderText();
inline constexpr const char* kNoPrivateFolderLine = "NO HAY CARPETA PRIVADA DEL USUARIO";

}  // namespace vexorec

#endif  // VEXOREC_CORE_OWN_FILES_H_
