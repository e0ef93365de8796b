// SPDX-License-Identifier: Apache-2.0
#include "base/datetime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vexorec {

namespace {

// Turns calendar fields into milliseconds since 1970-01-01 UTC and back, and reads and writes both
// as text, by integer arithmetic alone. InstantMs and AtOffset are the two directions, each
// resting on a day count that goes below zero before 1970; adding seconds is a trip through both.
// Offsets are minutes east of UTC and come from the caller or from the parsed text. The parsers
// accept a text whole or return nullopt, and no state is kept between calls.
constexpr int64_t kDayMs = 86400000;

// Rounds toward minus infinity, for b > 0. Plain division would turn -1 ms into day 0 with a
// negative remainder; here it is day -1.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day comes last and shifts no other month: January and
  // February belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, always 146097 days; 719468 is the count from 0000-03-01 to 1970-01-01,
  // which therefore gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. On an era's last day, doe 146096, this is
  // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months from March: 0 is March, 10 is January.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (*m <= 2));
}

std::string Printf(const char* format, int a, int b, int c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

}  // namespace

std::string FormatDmy(const DateTime& t) {
  return Printf("%02d/%02d/%04d", t.day, t.month, t.year);
}

std::string FormatHms(const DateTime& t) {
  return Printf("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

std::string FormatYmd(const DateTime& t) { return Printf("%04d%02d%02d", t.year, t.month, t.day); }

// 2024-03-05 14:07:09.250 becomes 20240305140709250, so numeric order is time order for four-digit
// years.
int64_t Digits17(const DateTime& t) {
  int64_t date = t.year * 10000LL + t.month * 100 + t.day;
  int64_t time = t.hour * 10000000LL + t.minute * 100000LL + t.second * 1000LL + t.millisecond;
  return date * 1000000000LL + time;
}

std::optional<DateTime> ParseIsoLocal(const std::string& text) {
  DateTime t;
  int used = 0;
  // %n stores how far the scan got and is not counted in the result, hence 6 for seven pointers.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &t.year, &t.month, &t.day, &t.hour,
                  &t.minute, &t.second, &used) != 6) {
    return std::nullopt;
  }
  if (text.size() > static_cast<size_t>(used)) {
    int ms_used = 0;
    if (std::sscanf(text.c_str() + used, ".%3d%n", &t.millisecond, &ms_used) != 1 ||
        used + ms_used != static_cast<int>(text.size())) {
      return std::nullopt;
    }
  }
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
      t.second > 59) {
    return std::nullopt;
  }
  return t;
}

// A malformed value gives nullopt just as an unset one does.
std::optional<DateTime> FixedNow() {
  const char* fixed = std::getenv("VEXOREC_NOW");
  if (fixed == nullptr || *fixed == '\0') return std::nullopt;
  return ParseIsoLocal(fixed);
}

// Offset 0 both ways cancels out, so t may be in any zone and the result stays in it.
DateTime AddSeconds(const DateTime& t, int64_t seconds) {
  return AtOffset(InstantMs(t, 0) + seconds * 1000, 0);
}

int64_t InstantMs(const DateTime& t, int offset_minutes) {
  const int64_t days = DaysFromCivil(t.year, t.month, t.day);
  const int64_t seconds = ((days * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
  return (seconds - offset_minutes * 60LL) * 1000 + t.millisecond;
}

DateTime AtOffset(int64_t instant_ms, int offset_minutes) {
  const int64_t local = instant_ms + offset_minutes * 60000LL;
  const int64_t day = FloorDiv(local, kDayMs);
  const int64_t rest = local - day * kDayMs;
  DateTime t;
  CivilFromDays(day, &t.year, &t.month, &t.day);
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.millisecond = static_cast<int>(rest % 1000);
  return t;
}

std::string FormatXsDateTime(const DateTime& t, int offset_minutes) {
  // The sign is printed apart: -210 gives "-03:30", while dividing -210 itself would put a second
  // minus before the minutes.
  const int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, offset_minutes < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return buf;
}

std::optional<int64_t> ParseXsDateTime(const std::string& text, int default_offset_minutes) {
  DateTime t;
  size_t pos = 0;
  // Reads exactly n digits; pos moves only on success.
  auto digits = [&](size_t n, int* out) {
    if (pos + n > text.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      v = v * 10 + (text[i] - '0');
    }
    *out = v;
    pos += n;
    return true;
  };
  auto literal = [&](const char* any_of) {
    if (pos >= text.size() || std::strchr(any_of, text[pos]) == nullptr) return false;
    ++pos;
    return true;
  };
  if (!digits(4, &t.year) || !literal("-") || !digits(2, &t.month) || !literal("-") ||
      !digits(2, &t.day) || !literal("T ") || !digits(2, &t.hour) || !literal(":") ||
      !digits(2, &t.minute) || !literal(":") || !digits(2, &t.second)) {
    return std::nullopt;
  }
  if (literal(".")) {
    const size_t start = pos;
    // Digits past the third are read but weigh 0: ".5" is 500 ms, ".1239" is 123.
    for (int scale = 100; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      t.millisecond += (text[pos] - '0') * scale;
      scale /= 10;
    }
    if (pos == start) return std::nullopt;
  }
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
      t.second > 59) {
    return std::nullopt;
  }
  int offset = default_offset_minutes;
  if (pos < text.size() && text[pos] == 'Z') {
    offset = 0;
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const bool west = text[pos++] == '-';
    int hours = 0, minutes = 0;
    if (!digits(2, &hours) || !literal(":") || !digits(2, &minutes) || hours > 14 || minutes > 59) {
      return std::nullopt;
    }
    offset = (west ? -1 : 1) * (hours * 60 + minutes);
  }
  if (pos != text.size()) return std::nullopt;
  // The offset is subtracted here: 12:00 at -03:00 is 15:00 UTC.
  return InstantMs(t, offset);
}

}  // namespace vexorec
