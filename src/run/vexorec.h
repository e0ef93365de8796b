// SPDX-License-Identifier: Apache-2.0
// The entry routine of a run.
#ifndef VEXOREC_RUN_VEXOREC_H_
#define VEXOREC_RUN_VEXOREC_H_

#include <string>
#include <vector>

#include "base/env.h"
#include "core/settings.h"

namespace vexorec {

// The process exit status of a run. The caller learns the operation's
// outcome from the result and error files; the status says whether those
// files are this run's and whole.
// The run ended; what it did is in the result and error files (an
// operation AFIP refused included), or it ended before any operation as
// the usage, version and start-up checks do.
inline constexpr int kExitDone = 0;
// Nothing was done: another run kept the output folder for the whole wait
// (or a runtime error ended the run). The files there are not this run's.
inline constexpr int kExitNotRun = 1;
// Nothing was sent: the output folder could not be locked or the previous
// run's outputs could not be deleted (the files there are not this run's),
// or a file at the name of a call's record is not the user's own (the
// error line says so).
inline constexpr int kExitNotCleared = 2;
// A result or error line could not be written (disk full, read-only, folder
// gone), or the run ran out of memory (the error line "MEMORIA INSUFICIENTE
// PARA COMPLETAR LA OPERACION" where it could be written): the files are
// incomplete and the operation may have taken effect at AFIP. Query it
// before repeating it.
inline constexpr int kExitUnrecorded = 3;

// Runs one transaction for the command-line arguments (only the first 14
// are read). Returns the process exit status (kExitDone and the others
// above).
int RunVexorec(Env* env, const std::vector<std::string>& args);

// The version banner and the build stamp (YYYYMMDD-hh:mm:ss).
std::string VersionBanner();
std::string BuildStamp();

// The start-up half of a run: everything up to the settings derived from
// the parameter list. False when the run ends here
// (host too old, debug answer No, usage, version).
bool StartUp(RunContext& run, const std::vector<std::string>& args);

// The second half: folders, file names, the output folder's lock (held
// until it returns), clean-up of the previous outputs, pre-checks and the
// handler of the one operation position 8 selects (rec/operations.h).
// Returns the run's exit status.
int RunFilesAndDispatch(RunContext& run);

}  // namespace vexorec

#endif  // VEXOREC_RUN_VEXOREC_H_
