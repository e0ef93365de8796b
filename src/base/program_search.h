// SPDX-License-Identifier: Apache-2.0
// Where a child program named without a folder is looked for. The working
// folder is never searched: a run's working folder is often one that other
// users can write to, and a program planted there would run with the run's
// rights and receive what the run feeds it (a certificate password).
#ifndef VEXOREC_BASE_PROGRAM_SEARCH_H_
#define VEXOREC_BASE_PROGRAM_SEARCH_H_

#include <string>
#include <vector>

namespace vexorec {

enum class PathRules { kPosix, kWindows };

// The folders of a PATH value (`path_list`) that a program is searched in,
// in order: only absolute ones. Empty entries, "." and every other relative
// entry name the working folder or one below it and are left out.
// kPosix: entries separated by ':', absolute when they start with '/'.
// kWindows: entries separated by ';', double quotes around an entry
// removed, absolute when they start with a drive letter and a separator
// ("C:\...") or are UNC paths ("\\server\share"); "C:folder" and "\folder"
// depend on the current drive and folder and are left out.
std::vector<std::string> AbsoluteSearchFolders(const std::string& path_list, PathRules rules);

}  // namespace vexorec

#endif  // VEXOREC_BASE_PROGRAM_SEARCH_H_
