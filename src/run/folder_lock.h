// SPDX-License-Identifier: Apache-2.0
// The lock on a run's output folder: runs that share the folder take turns,
// runs in other folders never wait for each other.
#ifndef VEXOREC_RUN_FOLDER_LOCK_H_
#define VEXOREC_RUN_FOLDER_LOCK_H_

#include <memory>
#include <string>

#include "base/env.h"
#include "core/settings.h"

namespace vexorec {

// How long a run waits for the run that holds its output folder, in seconds:
// VEXOREC_LOCK_WAIT when it is a whole number from 0 to 3600, else 30.
int LockWaitSeconds(const std::string& value);

// Takes the lock of the run's output folder (run.s.paths.output_folder,
// already completed), waiting as LockWaitSeconds says (Env::LockShared).
// Returns 0 with *lock set. When another run kept the folder all that time:
// the stop box "Program is already running!" and 1. When the folder cannot
// be locked at all (missing, read-only, no lock service): a warning box
// "ERROR nnnn TEXT\r\nAL BLOQUEAR ARCHIVO " + the lock file, in every mode,
// and 2; when what is at the lock's name is not a regular file of a user
// who may write the folder (LockState::kForeign): the warning
// ForeignLockWarning naming it, and 2. Nothing is written in the folder but
// the lock file (or its replacement, see Env::LockShared).
int LockOutputFolder(RunContext& run, std::unique_ptr<FileLock>* lock);

}  // namespace vexorec

#endif  // VEXOREC_RUN_FOLDER_LOCK_H_
