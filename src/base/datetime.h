// Local date and time with milliseconds, and the text forms the run uses.
#ifndef VEXOREC_BASE_DATETIME_H_
#define VEXOREC_BASE_DATETIME_H_

#include <cstdint>
#include <optional>
#include <string>

namespace vexorec {

struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  bool operator==(const DateTime&) const = default;
};

// The run's date format: "dd/mm/yyyy".
std::string FormatDmy(const DateTime& t);
// "hh:mm:ss", 24-hour.
std::string FormatHms(const DateTime& t);
// "YYYYMMDD".
std::string FormatYmd(const DateTime& t);
// The 17-digit number YYYYMMDDhhmmssfff.
int64_t Digits17(const DateTime& t);
// Parses "YYYY-MM-DD hh:mm:ss.fff" (milliseconds optional); nullopt when the
// text is not such a time.
std::optional<DateTime> ParseIsoLocal(const std::string& text);
// The fixed local time that the environment variable VEXOREC_NOW sets (in
// ParseIsoLocal's form) for tests; nullopt when it sets none. The real
// Envs' clocks give it instead of the machine's time.
std::optional<DateTime> FixedNow();
// Adds (or subtracts) seconds, carrying through the calendar.
DateTime AddSeconds(const DateTime& t, int64_t seconds);

}  // namespace vexorec

#endif  // VEXOREC_BASE_DATETIME_H_
