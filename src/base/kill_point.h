// SPDX-License-Identifier: Apache-2.0
// A run stopped dead at a chosen step, as a power cut, a closed session or
// an ERP's time-out stops it: what the crash tests use to show that a run
// killed anywhere leaves nothing that makes the next run act twice or tell
// an untruth. The real Envs call KillPoint before every change they make
// to the file system (a create, write, rename or delete), before every
// lock and around every network exchange.
#ifndef VEXOREC_BASE_KILL_POINT_H_
#define VEXOREC_BASE_KILL_POINT_H_

namespace vexorec {

// The exit status of a process KillPoint ended: 137 on both platforms (on
// Linux the shell's figure for SIGKILL).
inline constexpr int kKilledStatus = 137;

// Counts the steps of the process. When VEXOREC_KILL_AT_STEP holds a
// number N > 0, the Nth call ends the process at once, with no clean-up
// of any kind (Linux: SIGKILL; Windows: TerminateProcess with
// kKilledStatus). Unset, as in every run of an ERP, it only counts.
void KillPoint();

// Ends the process at once as KillPoint does (kill_point_posix.cc,
// kill_point_win.cc).
[[noreturn]] void KillThisProcess();

}  // namespace vexorec

#endif  // VEXOREC_BASE_KILL_POINT_H_
