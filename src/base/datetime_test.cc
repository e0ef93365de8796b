// SPDX-License-Identifier: Apache-2.0
#include "base/datetime.h"

#include <gtest/gtest.h>

namespace vexorec {
namespace {

// Pins the calendar arithmetic between local times and UTC instants, then the xs:dateTime reader
// and writer. Both tests run tables whose rows mostly name one instant, 1627857183653, so a wrong
// sign or a lost day carry shows up as a different number or date.
TEST(InstantTest, LocalTimesOfOneInstantInEachZone) {
  // 2021-08-01T22:33:03.653Z.
  const int64_t instant = 1627857183653;
  const struct {
    int offset_minutes;
    DateTime local;
  } cases[] = {
      {0, {2021, 8, 1, 22, 33, 3, 653}},  {-180, {2021, 8, 1, 19, 33, 3, 653}},
      {540, {2021, 8, 2, 7, 33, 3, 653}}, {-240, {2021, 8, 1, 18, 33, 3, 653}},
      {330, {2021, 8, 2, 4, 3, 3, 653}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AtOffset(instant, c.offset_minutes), c.local) << c.offset_minutes;
    EXPECT_EQ(InstantMs(c.local, c.offset_minutes), instant) << c.offset_minutes;
  }
  // One millisecond before the epoch must borrow from the day, so the division has to round down,
  // not towards zero.
  EXPECT_EQ(AtOffset(-1, 0), (DateTime{1969, 12, 31, 23, 59, 59, 999}));
  // 2024 is a leap year, so an hour added or taken away crosses 29 February; the milliseconds pass
  // through unchanged.
  EXPECT_EQ(AddSeconds({2024, 2, 28, 23, 30, 0, 5}, 3600), (DateTime{2024, 2, 29, 0, 30, 0, 5}));
  EXPECT_EQ(AddSeconds({2024, 3, 1, 0, 30, 15, 900}, -3600),
            (DateTime{2024, 2, 29, 23, 30, 15, 900}));
}

TEST(XsDateTimeTest, DesignatorsAndTheDefaultZone) {
  const struct {
    const char* text;
    std::optional<int64_t> instant;
  } cases[] = {
      {"2021-08-01T19:33:03.653-03:00", 1627857183653},
      {"2021-08-01T22:33:03.653Z", 1627857183653},
      {"2021-08-02T07:33:03.653+09:00", 1627857183653},
      {"2021-08-01T19:33:03.653", 1627857183653},  // Argentina's, the default given
      {"2021-08-01 19:33:03.653", 1627857183653},
      {"2021-08-01T19:33:03.6534-03:00", 1627857183653},
      {"2021-08-01T19:33:03", 1627857183000},
      {"2021-08-01T19:33:03-3", std::nullopt},
      {"2021-13-01T19:33:03", std::nullopt},
      {"2021-08-01T19:33", std::nullopt},
      {"2021-08-01T19:33:03 ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseXsDateTime(c.text, kArgentinaUtcOffsetMinutes), c.instant) << c.text;
  }
  // The 999 milliseconds are cut off, not rounded up to second 50.
  EXPECT_EQ(FormatXsDateTime({2026, 12, 14, 18, 36, 49, 999}, -180), "2026-12-14T18:36:49-03:00");
  EXPECT_EQ(FormatXsDateTime({2026, 12, 14, 18, 36, 49, 0}, 0), "2026-12-14T18:36:49+00:00");
  EXPECT_EQ(FormatXsDateTime({2026, 12, 14, 18, 36, 49, 0}, 330), "2026-12-14T18:36:49+05:30");
}

}  // namespace
}  // namespace vexorec
