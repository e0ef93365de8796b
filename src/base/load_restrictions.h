// SPDX-License-Identifier: Apache-2.0
// What a program may load from disk. vexorec and vexorec-cert run in
// folders that other users of the machine can often write to (an ERP's
// folder on a shared office machine, the working folder of a scheduled
// task); nothing found there may become code or configuration of the run.
#ifndef VEXOREC_BASE_LOAD_RESTRICTIONS_H_
#define VEXOREC_BASE_LOAD_RESTRICTIONS_H_

namespace vexorec {

// Restricts for the rest of the process where code and configuration come
// from, and must be the first thing a program's main does:
// - OpenSSL is initialised without its configuration file: neither the one
//   OPENSSL_CONF names nor the one in its compiled-in folder is read, and
//   later requests to load one (libcurl's start-up asks for it) are ignored,
//   so no configuration can name a provider or engine module to load.
//   Nor does OpenSSL free its tables when the process exits.
// - On Windows, DLLs loaded by name come from System32 only, never from the
//   program's folder or the working folder (the system DLLs the programs
//   use are loaded on first use, after this call, not by the loader).
// False when a restriction could not be put in place; the program must
// then end without doing anything else.
bool RestrictLoading();

// The platform's part of RestrictLoading: the DLL search on Windows,
// nothing elsewhere (the dynamic loader only searches the system's folders
// for a program that carries no search path of its own).
bool RestrictLibrarySearch();

}  // namespace vexorec

#endif  // VEXOREC_BASE_LOAD_RESTRICTIONS_H_
