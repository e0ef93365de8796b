#include "base/datetime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vexorec {

namespace {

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

int64_t Digits17(const DateTime& t) {
  int64_t date = t.year * 10000LL + t.month * 100 + t.day;
  int64_t time = t.hour * 10000000LL + t.minute * 100000LL + t.second * 1000LL + t.millisecond;
  return date * 1000000000LL + time;
}

std::optional<DateTime> ParseIsoLocal(const std::string& text) {
  DateTime t;
  int used = 0;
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

std::optional<DateTime> FixedNow() {
  const char* fixed = std::getenv("VEXOREC_NOW");
  if (fixed == nullptr || *fixed == '\0') return std::nullopt;
  return ParseIsoLocal(fixed);
}

DateTime AddSeconds(const DateTime& t, int64_t seconds) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  std::tm out{};
#ifdef _WIN32
  time_t base = _mkgmtime(&tm) + static_cast<time_t>(seconds);
  gmtime_s(&out, &base);
#else
  time_t base = timegm(&tm) + static_cast<time_t>(seconds);
  gmtime_r(&base, &out);
#endif
  return DateTime{out.tm_year + 1900, out.tm_mon + 1, out.tm_mday,  out.tm_hour,
                  out.tm_min,         out.tm_sec,     t.millisecond};
}

}  // namespace vexorec
