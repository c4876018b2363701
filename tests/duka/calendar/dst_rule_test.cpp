#include "duka/calendar/dst_rule.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/duka/maintenance_fixtures.h"

using namespace lrv::duka;
using lrv::duka::testing::utc;

namespace {

struct Switch {
  const char* rule;
  int64_t at;
  bool inside;
};

}  // namespace

TEST(DstRule, SwitchSecondsOfTheEuAndUsRules) {
  const Switch cases[] = {
      {"eu", utc(2024, 3, 31, 0, 59, 59), false},
      {"eu", utc(2024, 3, 31, 1), true},
      {"eu", utc(2024, 10, 27, 0, 59, 59), true},
      {"eu", utc(2024, 10, 27, 1), false},
      {"eu", utc(2023, 3, 26, 0, 59, 59), false},
      {"eu", utc(2023, 3, 26, 1), true},
      {"eu", utc(2023, 10, 29, 0, 59, 59), true},
      {"eu", utc(2023, 10, 29, 1), false},
      {"eu", utc(2024, 1, 15), false},
      {"eu", utc(2024, 7, 1), true},
      {"us", utc(2024, 3, 10, 6, 59, 59), false},
      {"us", utc(2024, 3, 10, 7), true},
      {"us", utc(2024, 11, 3, 5, 59, 59), true},
      {"us", utc(2024, 11, 3, 6), false},
      {"us", utc(2023, 3, 12, 6, 59, 59), false},
      {"us", utc(2023, 3, 12, 7), true},
      {"us", utc(2023, 11, 5, 5, 59, 59), true},
      {"us", utc(2023, 11, 5, 6), false},
      {"us", utc(2024, 3, 31, 0, 59, 59), true},
      {"us", utc(2024, 12, 31, 23), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " at " + std::to_string(c.at));
    EXPECT_EQ(gmt_offset_at(c.at, 2, c.rule), 7200 + (c.inside ? 3600 : 0));
  }
}

TEST(DstRule, OffAndOtherRuleTexts) {
  const int64_t summer = utc(2024, 7, 1);
  EXPECT_EQ(gmt_offset_at(summer, 2, "off"), 7200);
  EXPECT_EQ(gmt_offset_at(summer, -5, "off"), -18000);
  EXPECT_EQ(gmt_offset_at(summer, 0, "eu"), 3600);
  // Only exact "off" and "eu" are those rules; everything else is the US rule.
  const int64_t in_both = utc(2024, 3, 31, 2);  // inside both
  const int64_t us_not_eu = utc(2024, 3, 20);   // inside US, outside EU
  const int64_t neither = utc(2024, 11, 3, 7);  // after both ends
  for (const char* rule : {"EU", "Off", "", "us", "US", "anything"}) {
    SCOPED_TRACE(rule);
    EXPECT_EQ(gmt_offset_at(us_not_eu, 0, rule), 3600);
    EXPECT_EQ(gmt_offset_at(in_both, 0, rule), 3600);
    EXPECT_EQ(gmt_offset_at(neither, 0, rule), 0);
  }
  EXPECT_EQ(gmt_offset_at(us_not_eu, 0, "eu"), 0);
}

TEST(DstRule, SundaysOfMonths) {
  struct Case {
    int64_t year;
    int32_t month;
    int32_t last;
    int32_t second;
  };
  const Case cases[] = {{2024, 3, 31, 10}, {2024, 10, 27, 13}, {2024, 11, 24, 10}, {2023, 3, 26, 12},
                        {2023, 10, 29, 8}, {2024, 2, 25, 11},  {2021, 2, 28, 14},  {1970, 1, 25, 11},
                        {2000, 2, 27, 13}, {2100, 2, 28, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    EXPECT_EQ(last_sunday_of_month(c.year, c.month), c.last);
    EXPECT_EQ(nth_sunday_of_month(c.year, c.month, 2), c.second);
  }
  EXPECT_EQ(nth_sunday_of_month(2024, 11, 1), 3);
  EXPECT_EQ(nth_sunday_of_month(2023, 11, 1), 5);
}

TEST(DstRule, LocalTimesReadBackToTheirUtcTimes) {
  struct Case {
    const char* rule;
    int32_t gmt;
    int64_t local_s;
    int64_t utc_s;
  };
  const Case cases[] = {
      // a GMT+2 server on the US rule: 22:05 on a winter Friday is 20:05 UTC, 14:00 in summer 11:00
      {"us", 2, utc(2024, 1, 5, 22, 5), utc(2024, 1, 5, 20, 5)},
      {"us", 2, utc(2024, 7, 9, 14), utc(2024, 7, 9, 11)},
      {"off", 2, utc(2024, 7, 9, 14), utc(2024, 7, 9, 12)},
      {"eu", -5, utc(2023, 12, 31, 19), utc(2024, 1, 1, 0)},
      {"off", 14, utc(2024, 1, 1, 13), utc(2023, 12, 31, 23)},
      {"off", -12, utc(2024, 1, 1, 0), utc(2024, 1, 1, 12)},
      // the local hour the end of summer time repeats reads as its first pass
      {"eu", 2, utc(2024, 10, 27, 3, 30), utc(2024, 10, 27, 0, 30)},
      {"eu", 2, utc(2024, 10, 27, 4, 0), utc(2024, 10, 27, 2, 0)},
      // the hour its start skips reads at the fixed offset
      {"eu", 2, utc(2024, 3, 31, 3, 30), utc(2024, 3, 31, 1, 30)},
      {"eu", 2, utc(2024, 3, 31, 4, 0), utc(2024, 3, 31, 1, 0)},
      {"us", 0, utc(2024, 11, 3, 6, 59, 59), utc(2024, 11, 3, 5, 59, 59)},
      {"us", 0, utc(2024, 11, 3, 7, 0), utc(2024, 11, 3, 7, 0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(utc_ms_of_local(c.local_s * 1000 + 250, c.gmt, c.rule), c.utc_s * 1000 + 250)
        << c.rule << " " << c.gmt << " " << c.local_s;
}

TEST(DstRule, EveryUtcTimeOutsideTheRepeatedHourReadsBackFromItsLocalTime) {
  std::mt19937 rng(74);
  // whole years, and the days around the changes of 2024 second by second
  std::uniform_int_distribution<int64_t> second(utc(2020, 1, 1), utc(2030, 1, 1));
  std::uniform_int_distribution<int64_t> near(-7200, 7200);
  const int64_t changes[] = {utc(2024, 3, 31, 1), utc(2024, 10, 27, 1), utc(2024, 3, 10, 7),
                             utc(2024, 11, 3, 6)};
  for (const char* rule : {"eu", "us", "off"}) {
    for (int32_t gmt = -12; gmt <= 14; ++gmt) {
      for (int i = 0; i < 300; ++i) {
        const int64_t t = i % 2 ? second(rng) : changes[i / 2 % 4] + near(rng);
        // the second pass of the repeated hour has no local time of its own
        if (gmt_offset_at(t, gmt, rule) < gmt_offset_at(t - 3600, gmt, rule)) continue;
        const int64_t local_ms = (t + gmt_offset_at(t, gmt, rule)) * 1000;
        ASSERT_EQ(utc_ms_of_local(local_ms, gmt, rule), t * 1000)
            << "seed 74 " << rule << " " << gmt << " " << t;
      }
    }
  }
}
