// SPDX-License-Identifier: Apache-2.0
#include "clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace afipsim {
namespace {

TEST(ClockTest, XsDateTimeHonoursZoneDesignators) {
  // 2021-08-01T19:33:03.653-03:00 is 22:33:03.653 UTC.
  EXPECT_EQ(ParseXsDateTime("2021-08-01T19:33:03.653-03:00"), 1627857183653);
  EXPECT_EQ(ParseXsDateTime("2021-08-01T22:33:03.653Z"), 1627857183653);
  EXPECT_EQ(ParseXsDateTime("2021-08-01T22:33:03+00:00"), 1627857183000);
  EXPECT_FALSE(ParseXsDateTime("2021-08-01 22:33:03"));
  EXPECT_FALSE(ParseXsDateTime("2021-13-01T22:33:03"));
  EXPECT_FALSE(ParseXsDateTime("2021-08-01T22:33:03-3"));
}

// As AFIP does, whatever the host's zone: a time without a designator is
// Argentina's, in a request and on the simulator's clock.
TEST(ClockTest, TimesWithoutDesignatorAreArgentinas) {
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  EXPECT_EQ(ParseXsDateTime("2021-08-01T19:33:03.653"), 1627857183653);
  EXPECT_EQ(ParseLocalTime("2021-08-01 19:33:03.653"), 1627857183653);
  unsetenv("TZ");
  tzset();
}

TEST(ClockTest, TimesAreWrittenInArgentinaTime) {
  EXPECT_EQ(FormatArgentinaTimestamp(1627857183653), "2021-08-01T19:33:03.653-03:00");
  EXPECT_EQ(FormatArgentinaDate(1627857183653), "2021-08-01");
  // 01:00 UTC is still the previous day in Argentina.
  EXPECT_EQ(FormatArgentinaDate(1627866000000), "2021-08-01");
  EXPECT_EQ(DateOfDayNumber(*DayNumber("2024-02-28") + 2), "2024-03-01");
}

TEST(ClockTest, FixedClockStaysUntilReleased) {
  Clock clock;
  auto fixed = ParseLocalTime("2024-03-01 12:00:00");
  ASSERT_TRUE(fixed);
  clock.SetFixed(*fixed);
  EXPECT_EQ(clock.NowMs(), *fixed);
  EXPECT_TRUE(clock.IsFixed());
  clock.SetFixed(std::nullopt);
  EXPECT_FALSE(clock.IsFixed());
  EXPECT_GT(clock.NowMs(), *fixed);
}

}  // namespace
}  // namespace afipsim
