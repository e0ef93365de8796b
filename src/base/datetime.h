// SPDX-License-Identifier: Apache-2.0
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

// Argentina's time, UTC-03:00 all year (no daylight saving), in minutes
// east of UTC: the zone in which AFIP reads a time without a designator.
inline constexpr int kArgentinaUtcOffsetMinutes = -180;

// The instant (milliseconds since 1970-01-01T00:00:00Z) that `t` names when
// read in the zone `offset_minutes` east of UTC. Pure calendar arithmetic:
// any date of the Gregorian calendar, no platform time functions.
int64_t InstantMs(const DateTime& t, int offset_minutes);
// The date and time of `instant_ms` in the zone `offset_minutes` east of UTC.
DateTime AtOffset(int64_t instant_ms, int offset_minutes);
// "YYYY-MM-DDThh:mm:ss" of `t` (milliseconds dropped) followed by the zone
// designator of `offset_minutes`: "-03:00", "+09:00", "+00:00".
std::string FormatXsDateTime(const DateTime& t, int offset_minutes);
// Reads an xs:dateTime, "YYYY-MM-DDThh:mm:ss" (or a blank for the "T"),
// optional fraction of a second, optional designator "Z" or "+hh:mm" /
// "-hh:mm", as an instant; a text without designator is read
// `default_offset_minutes` east of UTC. nullopt when the text is not such a
// time (trailing text included).
std::optional<int64_t> ParseXsDateTime(const std::string& text, int default_offset_minutes);

}  // namespace vexorec

#endif  // VEXOREC_BASE_DATETIME_H_
