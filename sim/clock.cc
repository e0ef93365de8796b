// SPDX-License-Identifier: Apache-2.0
#include "clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace afipsim {

namespace {

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before. 2024-02-29 becomes year 2023, era 5, yoe 23, doy 365, doe 8765, and so day 19782.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. The shift moves day 0 to 0000-03-01, and an era is the 146097 days
// of 400 years. Day 19782 gives era 5, doe 8765, yoe 23, doy 365 and mp 11, which is 29 February;
// the year is raised by one again for January and February.
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yy + (*m <= 2));
}

// Leaves *out alone on failure. The length is tested before any character is read, so callers may
// ask for positions past the end. No overflow check is made: the callers read at most four digits.
bool Digits(std::string_view s, size_t pos, size_t n, int* out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

struct Fields {
  int year, month, day, hour, minute, second, millis;
  size_t end;  // position after the parsed part
};

// Parses "YYYY-MM-DD?hh:mm:ss[.f+]" where ? is sep1 or sep2.
std::optional<Fields> ParseFields(std::string_view s, char sep1, char sep2) {
  Fields f{};
  if (!Digits(s, 0, 4, &f.year) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, &f.month) ||
      s[7] != '-' || !Digits(s, 8, 2, &f.day) || (s[10] != sep1 && s[10] != sep2) ||
      !Digits(s, 11, 2, &f.hour) || s[13] != ':' || !Digits(s, 14, 2, &f.minute) || s[16] != ':' ||
      !Digits(s, 17, 2, &f.second)) {
    return std::nullopt;
  }
  size_t pos = 19;
  f.millis = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    // The weight falls 100, 10, 1, 0, so digits after the third are read but add nothing: ".5" is
    // 500 ms and ".1239" is 123 ms.
    int scale = 100;
    size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      f.millis += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  // Digits cannot give a negative number, so the time needs upper limits only. Second 60 is let
  // through for a leap second and counts as the first second of the next minute.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 ||
      f.second > 60) {
    return std::nullopt;
  }
  f.end = pos;
  return f;
}

int64_t UtcToEpochMs(const Fields& f) {
  int64_t days = DaysFromCivil(f.year, f.month, f.day);
  return ((days * 24 + f.hour) * 60 + f.minute) * 60000LL + f.second * 1000LL + f.millis;
}

// A time without a zone designator is Argentina's, as AFIP reads it,
// whatever the host's zone.
int64_t ArgentinaToEpochMs(const Fields& f) { return UtcToEpochMs(f) - kArgentinaOffsetMs; }

struct Broken {
  int y, mo, d, h, mi, s, ms;
};

Broken BreakArgentina(int64_t ms) {
  int64_t t = ms + kArgentinaOffsetMs;
  // Rounds down for times before 1970 too, which keeps rest between 0 and 86399999. With a zone
  // three hours behind UTC, ms 0 gives t = -10800000, day -1 and rest 75600000: 21:00 on
  // 1969-12-31.
  int64_t day = t >= 0 ? t / 86400000 : (t - 86399999) / 86400000;
  int64_t rest = t - day * 86400000;
  Broken b{};
  CivilFromDays(day, &b.y, &b.mo, &b.d);
  b.h = static_cast<int>(rest / 3600000);
  b.mi = static_cast<int>(rest / 60000 % 60);
  b.s = static_cast<int>(rest / 1000 % 60);
  b.ms = static_cast<int>(rest % 1000);
  return b;
}

}  // namespace

int64_t Clock::NowMs() const {
  // Loaded once, so that a SetFixed from another thread cannot fall between the test and the
  // return. A fixed time stands still until it is set again.
  int64_t fixed = fixed_.load();
  if (fixed != kUnset) return fixed;
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t SystemNowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Clock::SetFixed(std::optional<int64_t> ms) { fixed_.store(ms ? *ms : kUnset); }

std::optional<int64_t> ParseLocalTime(std::string_view text) {
  auto f = ParseFields(text, ' ', 'T');
  // The whole text must be used up, so a zone designator or trailing blank is refused.
  if (!f || f->end != text.size()) return std::nullopt;
  return ArgentinaToEpochMs(*f);
}

std::optional<int64_t> ParseXsDateTime(std::string_view text) {
  auto f = ParseFields(text, 'T', 'T');
  if (!f) return std::nullopt;
  std::string_view zone = text.substr(f->end);
  if (zone.empty()) return ArgentinaToEpochMs(*f);
  if (zone == "Z") return UtcToEpochMs(*f);
  int zh = 0, zm = 0;
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !Digits(zone, 1, 2, &zh) ||
      zone[3] != ':' || !Digits(zone, 4, 2, &zm) || zh > 14 || zm > 59) {
    return std::nullopt;
  }
  // Local time ahead of UTC is the later reading, so a "+" offset is subtracted: 00:00:00-03:00 is
  // 03:00 UTC.
  int64_t offset = (zh * 60LL + zm) * 60000;
  return UtcToEpochMs(*f) - (zone[0] == '+' ? offset : -offset);
}

std::string FormatArgentinaTimestamp(int64_t ms) {
  Broken b = BreakArgentina(ms);
  char buf[48];
  // The zone is written as fixed text and has to agree with kArgentinaOffsetMs, which
  // BreakArgentina has applied.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d-03:00", b.y, b.mo, b.d, b.h,
                b.mi, b.s, b.ms);
  return buf;
}

std::string FormatArgentinaDate(int64_t ms) {
  Broken b = BreakArgentina(ms);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", b.y, b.mo, b.d);
  return buf;
}

std::string FormatArgentinaDateTime(int64_t ms) {
  Broken b = BreakArgentina(ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", b.y, b.mo, b.d, b.h, b.mi, b.s);
  return buf;
}

// Takes a bare date and applies no zone, so the difference of two results is a count of calendar
// days: 2024-02-29 is 19782 and 2024-03-01 is 19783. DateOfDayNumber turns the number back into
// text.
std::optional<int64_t> DayNumber(std::string_view date) {
  int y = 0, m = 0, d = 0;
  if (date.size() != 10 || !Digits(date, 0, 4, &y) || date[4] != '-' || !Digits(date, 5, 2, &m) ||
      date[7] != '-' || !Digits(date, 8, 2, &d) || m < 1 || m > 12 || d < 1 || d > 31) {
    return std::nullopt;
  }
  return DaysFromCivil(y, m, d);
}

std::string DateOfDayNumber(int64_t day) {
  int y, m, d;
  CivilFromDays(day, &y, &m, &d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

}  // namespace afipsim
