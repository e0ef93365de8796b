// SPDX-License-Identifier: Apache-2.0
// The simulator's clock: the system clock, or a fixed instant for tests.
// Instants are milliseconds since the Unix epoch.
#ifndef AFIPSIM_CLOCK_H_
#define AFIPSIM_CLOCK_H_

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace afipsim {

class Clock {
 public:
  // Current instant: the fixed one when set, else the system clock.
  int64_t NowMs() const;
  int64_t NowSeconds() const { return NowMs() / 1000; }
  // Freezes the clock at ms; nullopt returns to the system clock.
  void SetFixed(std::optional<int64_t> ms);
  bool IsFixed() const { return fixed_.load() != kUnset; }

 private:
  static constexpr int64_t kUnset = INT64_MIN;
  std::atomic<int64_t> fixed_{kUnset};
};

// The system clock in epoch seconds, whatever the simulator's clock says
// (certificates are checked by peers against real time).
int64_t SystemNowSeconds();

// Parses "YYYY-MM-DD hh:mm:ss[.fff]" (or with "T") as Argentina's time
// (UTC-3), whatever the host's zone: the simulator's clock is told in
// AFIP's time.
std::optional<int64_t> ParseLocalTime(std::string_view text);

// Parses an xs:dateTime; without a zone designator the text is read as
// Argentina's time, as AFIP reads it, whatever the host's zone. Returns
// nullopt when the text is not a valid dateTime.
std::optional<int64_t> ParseXsDateTime(std::string_view text);

// Argentina's fixed offset (UTC-3), in which AFIP writes its times.
constexpr int64_t kArgentinaOffsetMs = -3LL * 3600 * 1000;

// "YYYY-MM-DDThh:mm:ss.fff-03:00", the form of WSAA's ticket times.
std::string FormatArgentinaTimestamp(int64_t ms);
// "YYYY-MM-DD" and "YYYY-MM-DD hh:mm:ss" in Argentina's time.
std::string FormatArgentinaDate(int64_t ms);
std::string FormatArgentinaDateTime(int64_t ms);
// Number of days since the epoch of an Argentina date "YYYY-MM-DD" (or nullopt).
std::optional<int64_t> DayNumber(std::string_view date);
// Inverse of DayNumber.
std::string DateOfDayNumber(int64_t day);

}  // namespace afipsim

#endif  // AFIPSIM_CLOCK_H_
