// SPDX-License-Identifier: Apache-2.0
// The names of the temporary files a whole-file write goes through:
// ".NAME.PID.N.vexorec-tmp" beside the file it will replace. The writer's
// process id in the name lets a later run tell a dead writer's leftover
// from a live one's file.
#ifndef VEXOREC_BASE_TEMP_NAMES_H_
#define VEXOREC_BASE_TEMP_NAMES_H_

#include <string>

namespace vexorec {

// What every temporary name ends with.
inline constexpr char kTempSuffix[] = ".vexorec-tmp";

// The temporary name for `name` written by process `pid`, the `count`th of
// that process.
std::string TempName(const std::string& name, long pid, unsigned long count);

// The writer's process id in a temporary name, or 0 when `name` is not one.
long TempWriterPid(const std::string& name);

}  // namespace vexorec

#endif  // VEXOREC_BASE_TEMP_NAMES_H_
