#include "duka/cache/csv_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "duka/calendar/calendar.h"
#include "tests/duka/maintenance_fixtures.h"

using namespace lrv::duka;
using lrv::duka::testing::utc;

TEST(CsvLines, FixedPricesRoundToNearestWithTiesToEven) {
  struct Case {
    double value;
    uint32_t digits;
    const char* text;
  };
  const Case cases[] = {
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {0.5, 0, "0"},
      {-2.5, 0, "-2"},
      {1.5, 2, "1.50"},
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {1.08512, 5, "1.08512"},
      {1.08512, 3, "1.085"},
      {1.0851, 3, "1.085"},
      {150.125, 2, "150.12"},
      {2.675, 2, "2.67"},  // 2.67499..
      {1e-20, 17, "0.00000000000000000"},
      {123456789.0, 0, "123456789"},
      {-0.0, 2, "-0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    append_fixed(out, c.value, c.digits);
    EXPECT_EQ(out, c.text);
  }
  std::string huge;
  append_fixed(huge, std::numeric_limits<double>::max(), max_csv_digits);
  EXPECT_EQ(huge.size(), 309u + 1 + max_csv_digits);
}

TEST(CsvLines, BarVolumes) {
  struct Case {
    float volume;
    int64_t written;
  };
  const Case cases[] = {{0.0f, 1},
                        {0.4f, 1},
                        {1.0f, 1},
                        {2.3f, 3},
                        {-5.0f, 1},
                        {7.0f, 7},
                        {std::nanf(""), 1},
                        {std::numeric_limits<float>::infinity(), std::numeric_limits<int64_t>::max()},
                        {-std::numeric_limits<float>::infinity(), 1},
                        {1e30f, std::numeric_limits<int64_t>::max()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(bar_volume(c.volume), c.written);
  }
}

TEST(CsvLines, TickAndBarLineLayout) {
  std::string out;
  append_tick_line(out, utc(2024, 7, 1, 3, 4, 5) * 1000 + 7, Tick{1.08512, 1.08514, 0, 1.5f, 2.25f}, 5);
  EXPECT_EQ(out, "2024.07.01 03:04:05.007,1.08512,1.08514,,1.50\n");
  out.clear();
  append_bar_line(out, utc(2023, 12, 31, 19, 59) * 1000, M1Bar{1.1, 1.25, 1.0, 1.15, 0, 2.3f}, 2);
  EXPECT_EQ(out, "2023.12.31 19:59,1.10,1.25,1.00,1.15,3\n");
  out.clear();
  // Times before 1970 come from a negative GMT offset near the epoch.
  append_tick_line(out, -1, Tick{2.5, 3.5, 0, 0.125f, 0}, 0);
  EXPECT_EQ(out, "1969.12.31 23:59:59.999,2,4,,0.12\n");
}

TEST(CsvLines, FieldsOfFarYearsAndLargeVolumesKeepTheirPadding) {
  struct Case {
    int64_t year;
    const char* date;
  };
  const Case cases[] = {{5, "0005.03.04"},
                        {987, "0987.03.04"},
                        {12345, "12345.03.04"},
                        {-1, "-001.03.04"},
                        {-12345, "-12345.03.04"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    std::string out;
    append_tick_line(out, (days_from_civil(c.year, 3, 4) * 86400 + 9 * 3600 + 8 * 60 + 7) * 1000 + 65,
                     Tick{1, 2, 0, 0, 0}, 1);
    EXPECT_EQ(out, std::string(c.date) + " 09:08:07.065,1.0,2.0,,0.00\n");
  }
  std::string out;
  append_bar_line(out, 0, M1Bar{1, 1, 1, 1, 0, 1e30f}, 0);
  EXPECT_EQ(out, "1970.01.01 00:00,1,1,1,1,9223372036854775807\n");
}
