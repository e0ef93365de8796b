// SPDX-License-Identifier: Apache-2.0
// The errno-to-DOS mapping of env.h, shared by both platforms: the C
// runtime's errno also reaches the run outside Env (the SQL reader); and the
// texts of DOS error numbers.
#include "base/dos_error.h"

#include <cerrno>
#include <cstdio>
#include <map>

#include "base/env.h"
#include "base/read_limits.h"
#include "base/text.h"

namespace vexorec {

namespace {

// Turns C runtime errors into DOS error numbers and those numbers into display text. An errno goes
// through DosErrorFromErrno, and its result can be given to ErrorText or ErrorPrefix, which look
// it up in one constant table. A number missing from that table, the -1 of an unmapped errno
// included, still yields a text, so callers need no check beforehand.
const std::map<int, const char*>& ErrorTexts() {
  // Built on the first call and shared afterwards. ErrorText depends on this: it compares an
  // iterator from one call with the end() of another, which is valid only within the same map.
  static const std::map<int, const char*> texts = {
      {1, "Invalid function number"},
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Too many open files (no handles left)"},
      {5, "Access denied"},
      {6, "Invalid handle"},
      {7, "Memory control blocks destroyed"},
      {8, "Insufficient memory"},
      {9, "Invalid memory block address"},
      {10, "Invalid environment"},
      {11, "Invalid format"},
      {12, "Invalid access code"},
      {13, "Invalid data"},
      {15, "Invalid drive was specified"},
      {16, "Attempt to remove the current directory"},
      {17, "Not same device"},
      {18, "No more files"},
      {19, "Attempt to write on write-protected media"},
      {20, "Unknown unit"},
      {21, "Drive not ready"},
      {22, "Unknown command"},
      {23, "Cyclic redundancy check (CRC) -- part of disk is bad"},
      {24, "Bad request structure length"},
      {25, "Seek error"},
      {26, "Unknown media type"},
      {27, "Sector not found"},
      {28, "Printer out of paper"},
      {29, "Write fault"},
      {30, "Read fault"},
      {31, "General failure"},
      {32, "Sharing violation"},
      {33, "Lock violation"},
      {34, "Invalid disk change"},
      {35, "FCB unavailable"},
      {36, "Sharing buffer overflow"},
      {38, "Unable to complete the operation"},
      {50, "Network request not supported"},
      {51, "Remote computer not listening"},
      {52, "Duplicate name on network"},
      {53, "Network path not found"},
      {54, "Network busy"},
      {55, "Network device no longer exists"},
      {56, "NETBIOS command limit exceeded"},
      {57, "System error, NETBIOS error"},
      {58, "Incorrect response from network"},
      {59, "Unexpected network error"},
      {60, "Incompatible remote adapter"},
      {61, "Print queue full"},
      {62, "Not enough space for print file"},
      {63, "Print file was cancelled"},
      {64, "Network name was denied"},
      {65, "Access denied"},
      {66, "Network device type incorrect"},
      {67, "Network name not found"},
      {68, "Network name limit exceeded"},
      {69, "NETBIOS session limit exceeded"},
      {70, "Sharing temporarily paused"},
      {71, "Network request not accepted"},
      {72, "Print or disk redirection is paused"},
      {80, "File exists"},
      {82, "Cannot make directory entry"},
      {83, "Fail on INT 24"},
      {84, "Too many redirections"},
      {85, "Duplicate redirection"},
      {86, "Invalid password"},
      {87, "Invalid parameter"},
      {88, "Network data fault"},
      {89, "Function not supported by network"},
      {90, "Required system component not installed"},
  };
  return texts;
}

}  // namespace

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case EACCES:
    case EPERM:
      return 5;
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
      return 4;
    case ENOMEM:
      return 8;
    case EROFS:
      return 19;
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
      return 32;
    case EEXIST:
      return 80;
    case EINVAL:
      return 87;
    case EOVERFLOW:
      return kDosFileTooLarge;
    default:
      return -1;
  }
}

std::string ErrorText(int number) {
  auto it = ErrorTexts().find(number);
  // The numbering has gaps, such as 14 and 81, so a number between the first and last keys can
  // also be absent.
  if (it == ErrorTexts().end()) return "ERROR INDETERMINADO";
  return Upper(it->second);
}

std::string ErrorPrefix(int number) {
  // The longest int, a minus sign and ten digits, takes 12 bytes with its terminator, so it fits.
  // The width of 4 is a minimum: 5 is padded with three blanks, while a five-digit number is
  // printed whole and shifts the text after it.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%4d", number);
  return std::string("ERROR ") + buf + " " + ErrorText(number);
}

}  // namespace vexorec
