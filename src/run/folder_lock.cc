// SPDX-License-Identifier: Apache-2.0
#include "run/folder_lock.h"

#include "base/dos_error.h"
#include "core/output_files.h"
#include "core/own_files.h"
#include "core/run_files.h"
#include "run/vexorec.h"

namespace vexorec {

namespace {

constexpr int kDefaultLockWaitSeconds = 30;
constexpr int kLongestLockWaitSeconds = 3600;

}  // namespace

int LockWaitSeconds(const std::string& value) {
  // Four digits are enough for 3600 and keep the sum below at 9999 or less, so it cannot overflow.
  // Leading zeros count towards the length: "0030" gives 30 seconds, "00045" the default.
  if (value.empty() || value.size() > 4) return kDefaultLockWaitSeconds;
  int seconds = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return kDefaultLockWaitSeconds;
    seconds = seconds * 10 + (c - '0');
  }
  // Too large a value is not cut down to the limit: "3601" gives 30, not 3600. "0" is valid and
  // means no waiting.
  return seconds <= kLongestLockWaitSeconds ? seconds : kDefaultLockWaitSeconds;
}

int LockOutputFolder(RunContext& run, std::unique_ptr<FileLock>* lock) {
  const std::string file = FolderLockFile(run.s);
  const int wait = LockWaitSeconds(run.env->GetEnv("VEXOREC_LOCK_WAIT"));
  switch (run.env->LockShared(file, wait, lock)) {
    case LockState::kTaken:
      return kExitDone;
    case LockState::kBusy:
      run.report.Stop("Program is already running!", "");
      return kExitNotRun;
    case LockState::kForeign:
      run.report.Warn(ForeignLockWarning(file), "");
      return kExitNotCleared;
    case LockState::kUnavailable:
      // Leaves the switch for the warning below, the one outcome that reports the system's last
      // file error.
      break;
  }
  run.report.Warn(ErrorPrefix(run.env->LastFileError()) + "\r\nAL BLOQUEAR ARCHIVO " + file, "");
  return kExitNotCleared;
}

}  // namespace vexorec
