// SPDX-License-Identifier: Apache-2.0
// The longest file of each kind a run reads whole (the bound every
// Env::ReadFile names): far above any genuine file of the kind, far below
// what a file put in a shared folder to exhaust the run's memory could be.
#ifndef VEXOREC_BASE_READ_LIMITS_H_
#define VEXOREC_BASE_READ_LIMITS_H_

#include <cstddef>

namespace vexorec {

// A read that names no bound of its own: the longest answer the transport
// accepts (64 MiB) with the 0x1A that ends a file written whole, which
// covers every stored answer (the ticket file) and record.
inline constexpr size_t kDefaultReadLimit = (size_t{64} << 20) + 1;
// The certificate file (.pfx) and the PEM certificate and key files cut
// from it: 4 MiB, as vexorec-cert reads them.
inline constexpr size_t kCertificateFileLimit = size_t{4} << 20;
// The waybill's CSV input files (a header line, and item lines by the
// thousand): 16 MiB.
inline constexpr size_t kCsvFileLimit = size_t{16} << 20;
// vexorec.ini, a handful of lines: 1 MiB.
inline constexpr size_t kIniFileLimit = size_t{1} << 20;
// The password file (VEXOREC_PASSWORD_FILE): a line, with room: 64 KiB.
inline constexpr size_t kPasswordFileLimit = size_t{64} << 10;
// ErrorLog.htm, which grows by an entry of a few hundred bytes per failed
// run and is never trimmed: 16 MiB.
inline constexpr size_t kErrorLogLimit = size_t{16} << 20;

// The DOS error number (ERROR_FILE_TOO_LARGE) that Env::LastFileError gives
// after a read refused a file longer than its bound.
inline constexpr int kDosFileTooLarge = 223;

}  // namespace vexorec

#endif  // VEXOREC_BASE_READ_LIMITS_H_
