// SPDX-License-Identifier: Apache-2.0
// The simulator's files: whole-file reads and writes, and its folders. The
// operating system's side lives in files_posix.cc and files_win.cc.
#ifndef AFIPSIM_FILES_H_
#define AFIPSIM_FILES_H_

#include <string>

namespace afipsim {

// Reads the whole file into *out. False when it cannot be opened or read.
bool ReadFile(const std::string& path, std::string* out);

// Writes a whole file. The data goes under a fresh temporary name in the
// same folder, created with its final permissions, and is then renamed into
// place, so the file is never seen half written and, when secret, never
// readable by anyone but its owner (POSIX mode 0600; on Windows a protected
// access list for the user and SYSTEM). A file or link at `path` is
// replaced, not followed.
bool WriteFile(const std::string& path, const std::string& data, bool secret);

// Whether anything exists at path.
bool FileExists(const std::string& path);

// Creates dir and its missing parents, each open to its owner only (POSIX
// mode 0700; on Windows the same protected access list). True when dir
// exists afterwards.
bool MakePrivateDirs(const std::string& dir);

// The absolute form of an existing path, or "" when it cannot be had.
std::string AbsolutePath(const std::string& path);

// The text of the last failed call's error, for messages.
std::string LastErrorText();

}  // namespace afipsim

#endif  // AFIPSIM_FILES_H_
