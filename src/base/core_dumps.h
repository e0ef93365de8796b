// SPDX-License-Identifier: Apache-2.0
// Keeping the run's memory out of crash dumps: it holds the certificate
// password from its first instruction (on its command line), and later the
// private key, the token and the sign.
#ifndef VEXOREC_BASE_CORE_DUMPS_H_
#define VEXOREC_BASE_CORE_DUMPS_H_

namespace vexorec {

// Turns off every dump of this process's memory the system would make:
// on Linux the core size limit goes to 0 (also for the programs it runs)
// and the process is marked not dumpable (PR_SET_DUMPABLE 0: no core
// file, and no other process of the user may attach to it or read its
// memory or environment); on Windows the process shows no fault box, Windows
// Error Reporting leaves its heap out of a report (WerSetFlags) and the
// program's file name is excluded from the user's error reports
// (WerAddExcludedApplication). Called first thing by main; false when the
// main protection (the core limit and the dumpable mark; on Windows the
// exclusion) could not be set, which the run carries on without.
bool DisableCrashDumps();

}  // namespace vexorec

#endif  // VEXOREC_BASE_CORE_DUMPS_H_
