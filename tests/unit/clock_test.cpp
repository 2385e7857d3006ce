// Calendar dates in 64 bits, and the boundaries at which --rotate begins a
// new file, in UTC and in zones with summer time and with half hours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "core/clock.h"
#include "core/record.h"

namespace {

// Sets TZ for the test's duration (POSIX zones, so no zone files are needed).
class InZone {
 public:
  explicit InZone(const char *zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  ~InZone() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  InZone(const InZone &) = delete;
  InZone &operator=(const InZone &) = delete;
};

constexpr const char *Cet = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(Clock, DatesInUtcForEverySixtyFourBitTime) {
  struct DateCase {
    std::int64_t seconds;
    std::int64_t year;
    unsigned month, day, hour, minute, second;
  };
  const DateCase cases[] = {
      {0, 1970, 1, 1, 0, 0, 0},
      {-1, 1969, 12, 31, 23, 59, 59},
      {951782400, 2000, 2, 29, 0, 0, 0},  // a leap day of a year divisible by 400
      {4107542400, 2100, 3, 1, 0, 0, 0},  // 2100 has no leap day
      {2147483648, 2038, 1, 19, 3, 14, 8},
      {-62167219200, 0, 1, 1, 0, 0, 0},
      {INT64_MAX, 292277026596, 12, 4, 15, 30, 7},
      {INT64_MIN, -292277022657, 1, 27, 8, 29, 52},
  };
  for (const DateCase &c : cases) {
    const CivilTime t = breakDown(c.seconds, false);
    EXPECT_EQ(t.year, c.year) << c.seconds;
    EXPECT_EQ(t.month, c.month) << c.seconds;
    EXPECT_EQ(t.day, c.day) << c.seconds;
    EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, c.hour * 3600 + c.minute * 60 + c.second) << c.seconds;
    EXPECT_FALSE(t.local);
  }
}

// 1806195600 is 2027-03-28 01:00 UTC, when central European summer time
// begins; 1824944400 is 2027-10-31 01:00 UTC, when it ends.
TEST(Clock, RotationBoundariesInUtc) {
  EXPECT_EQ(periodEnd(1806195599, RotateKind::Hourly, false), 1806195600);
  EXPECT_EQ(periodEnd(1806195600, RotateKind::Hourly, false), 1806199200);
  EXPECT_EQ(periodEnd(1806195600, RotateKind::Daily, false), 1806192000 + 86400);
  EXPECT_EQ(periodEnd(-1, RotateKind::Hourly, false), 0);
  EXPECT_EQ(periodEnd(-1, RotateKind::Daily, false), 0);
  EXPECT_EQ(periodEnd(-86401, RotateKind::Daily, false), -86400);
}

TEST(Clock, RotationBoundariesInALocalZoneAcrossSummerTime) {
  const InZone zone(Cet);
  // Local midnight: 23:00 UTC in winter, 22:00 UTC in summer; the day
  // summer time begins has 23 hours, the day it ends 25.
  EXPECT_EQ(periodEnd(1806188399, RotateKind::Daily, true), 1806188400);  // 2027-03-27 23:59:59 local
  EXPECT_EQ(periodEnd(1806188400, RotateKind::Daily, true), 1806271200);  // the 28th: 23 hours
  EXPECT_EQ(periodEnd(1824937200, RotateKind::Daily, true), 1825023600);  // the 31st of October: 25 hours
  // Local hours stay on UTC hours here, through both changes.
  EXPECT_EQ(periodEnd(1806195599, RotateKind::Hourly, true), 1806195600);
  EXPECT_EQ(periodEnd(1824944399, RotateKind::Hourly, true), 1824944400);
  const CivilTime summer = breakDown(1806195600, true);
  EXPECT_TRUE(summer.local);
  EXPECT_EQ(summer.hour, 3U);
  EXPECT_EQ(summer.offset, 7200);
}

TEST(Clock, LocalHoursOfAZoneHalfAnHourOff) {
  const InZone zone("IST-5:30");
  // 2027-01-03 22:13:20 UTC is 03:43:20 local: the hour ends at 04:00,
  // 22:30 UTC; the day at 18:30 UTC.
  EXPECT_EQ(periodEnd(1799014400, RotateKind::Hourly, true), 1799015400);
  EXPECT_EQ(periodEnd(1799014400, RotateKind::Daily, true), 1799015400 - 4 * 3600 + 86400);
}

}  // namespace
