// SPDX-License-Identifier: Apache-2.0
// Path texts, Windows' and POSIX's forms both: where a file's folder ends and
// whether a path depends on the working folder.
#ifndef VEXOREC_BASE_PATH_H_
#define VEXOREC_BASE_PATH_H_

#include <string>

namespace vexorec {

// Everything up to and including the last '\', '/' or ':' of a path.
std::string FolderOf(const std::string& path);

// True when `path` names a place independent of the working folder: it
// starts with '/' or '\', or with a drive ("C:").
bool IsAbsolutePath(const std::string& path);

}  // namespace vexorec

#endif  // VEXOREC_BASE_PATH_H_
