#include "duka/calendar/slots.h"

#include <gtest/gtest.h>

#include "duka/calendar/calendar.h"
#include "tests/duka/utc_time.h"

using namespace lrv::duka;

using lrv::duka::testing::utc;

TEST(Calendar, CivilDaysRoundTripAcrossCenturiesAndLeapDays) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  for (int64_t d = -800000; d < 800000; d += 997) {
    const CivilDate c = civil_from_days(d);
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), d);
  }
  const CivilDate leap = civil_from_days(days_from_civil(2024, 2, 29));
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
  EXPECT_EQ(utc_year(utc(2023, 12, 31, 23, 59, 59)), 2023);
  EXPECT_EQ(utc_year(utc(2024, 1, 1)), 2024);
}

TEST(HourRange, TableOfBoundaries) {
  struct Case {
    const char* name;
    int64_t from, to;
    std::vector<HourSlot> slots;
  };
  const Case cases[] = {
      {"year boundary",
       utc(2023, 12, 31, 23, 59, 59),
       utc(2024, 1, 1, 0, 0, 1),
       {{2023, 11, 31, 23}, {2024, 0, 1, 0}}},
      {"leap day, end inclusive",
       utc(2024, 2, 29, 12, 59, 59),
       utc(2024, 2, 29, 14),
       {{2024, 1, 29, 12}, {2024, 1, 29, 13}, {2024, 1, 29, 14}}},
      {"from after to", utc(2024, 1, 1), utc(2023, 12, 31, 23, 59, 59), {}},
      {"equal", utc(2024, 5, 6, 7, 8, 9), utc(2024, 5, 6, 7, 8, 9), {{2024, 4, 6, 7}}},
      {"to before the start of from's hour", utc(2024, 5, 6, 1), utc(2024, 5, 6, 0), {}},
      {"from inside the hour after to", utc(2024, 5, 6, 0, 0, 1), utc(2024, 5, 6, 0), {{2024, 4, 6, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hour_range(c.from, c.to), c.slots) << c.name;
    EXPECT_EQ(hour_count(c.from, c.to), c.slots.size()) << c.name;
  }
}

TEST(DayRange, LeapAndCommonFebruary) {
  EXPECT_EQ(day_range(utc(2024, 2, 28), utc(2024, 3, 1)),
            (std::vector<DaySlot>{{2024, 1, 28}, {2024, 1, 29}, {2024, 2, 1}}));
  EXPECT_EQ(day_range(utc(2023, 2, 28), utc(2023, 3, 1)),
            (std::vector<DaySlot>{{2023, 1, 28}, {2023, 2, 1}}));
  EXPECT_EQ(day_count(utc(2024, 2, 28), utc(2024, 3, 1)), 3u);
  EXPECT_EQ(day_count(utc(2024, 2, 28, 1), utc(2024, 2, 27, 23, 59, 59)), 0u);
  EXPECT_EQ(day_count(utc(2024, 2, 28, 1), utc(2024, 2, 28)), 1u);
  EXPECT_EQ(day_count(utc(2024, 1, 1, 0, 0, 0), utc(2024, 1, 1, 23, 59, 59)), 1u);
}

TEST(SlotCounts, AYearOfHoursByArithmetic) {
  EXPECT_EQ(hour_count(utc(2024, 1, 1), utc(2024, 12, 31, 23)), 8784u);
  EXPECT_EQ(hour_count(utc(2023, 1, 1), utc(2023, 12, 31, 23)), 8760u);
  EXPECT_EQ(hour_range(utc(2024, 1, 1), utc(2024, 12, 31, 23)).size(), 8784u);
  // A count over the whole 64-bit range is computed without building anything.
  EXPECT_GT(hour_count(0, INT64_MAX), 2'000'000'000'000'000u);
}

TEST(SlotStart, InverseOfTheSlotBuilders) {
  for (int64_t t = utc(2023, 12, 30); t < utc(2024, 3, 2); t += 3600) {
    EXPECT_EQ(slot_start_unix(hour_slot_at(t)), t);
  }
  EXPECT_EQ(slot_start_unix(DaySlot{2024, 1, 29}), utc(2024, 2, 29));
}
