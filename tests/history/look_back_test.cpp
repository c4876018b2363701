// Before a position both cache paths look back alike: a position inside a long closure is served by
// the last price of the week before it, from ticks as from M1 bars made from the cache, and is worth
// its open value while that price lies across the weekend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "history/cached_ticks.h"
#include "history/m1_prepare.h"
#include "history/recon_m1.h"
#include "history/recon_ticks.h"
#include "history_fixtures.h"

namespace lrv::history {
namespace {

using testing::CommonFolder;
using testing::DayBar;
using testing::TempFolder;
using testing::trade;
using testing::utc_ms;
using testing::write_day_bars;
using testing::write_ticks;

TEST(LookBack, APositionInsideALongClosureIsServedByThePriceBeforeItOnBothPaths) {
  CommonFolder common;
  TempFolder cache;
  // Friday 5 January 2024 trades until 22:00; nothing is cached after it.
  std::vector<DayBar> bars;
  for (int h = 10; h < 22; ++h) {
    std::vector<std::pair<uint32_t, double>> ticks;
    for (uint32_t m = 0; m < 60; m += 10) {
      const double bid = 100 + h + m / 100.0;
      ticks.push_back({m * 60'000, bid});
      for (uint32_t k = m; k < m + 10; ++k)
        bars.push_back({static_cast<uint32_t>(h * 3'600'000) + k * 60'000, bid, bid, bid, bid});
    }
    write_ticks(cache.path(), "IDX", utc_ms(2024, 1, 5, h) / 1000, ticks);
  }
  write_day_bars(cache.path(), "IDX", utc_ms(2024, 1, 5) / 1000, bars);
  const int64_t open = utc_ms(2024, 1, 9, 12), close = utc_ms(2024, 1, 10, 12);
  const std::vector<TradeIn> trades = {trade("IDX", 1, 1, open, 121, close, 125, 40)};
  const std::vector<HistoryRange> ranges = {{"IDX", open - 2 * 86'400'000, close + 86'400'000}};
  EXPECT_TRUE(duka_recon_available(cache.path(), ranges, "ticks"));
  EXPECT_TRUE(duka_recon_available(cache.path(), ranges, "m1"));
  const auto written = duka_prepare_m1_cache(cache.path(), ranges);
  ASSERT_TRUE(written.ok()) << written.error();
  const auto ticks = duka_reconstruct_ticks(1000, cache.path(), trades);
  const auto m1 = reconstruct_equity(1000, trades, cache.path().string());
  ASSERT_TRUE(ticks.ok()) << ticks.error();
  ASSERT_TRUE(m1.ok()) << m1.error();
  // The last price of Friday, 121.5, lies across the weekend: at its open the position is worth its
  // open value; both end at the trades' result.
  const auto& points = ticks.value().points;
  const auto at_open = std::find_if(points.begin(), points.end(),
                                    [&](const auto& p) { return p[0] == static_cast<double>(open); });
  ASSERT_NE(at_open, points.end());
  EXPECT_DOUBLE_EQ((*at_open)[1], 1000);
  EXPECT_DOUBLE_EQ(points.back()[1], 1040);
  EXPECT_DOUBLE_EQ(m1.value().points.back()[1], 1040);
  EXPECT_DOUBLE_EQ(ticks.value().max_eq_dd, m1.value().max_eq_dd);
}

TEST(LookBack, AWeekWithoutBarsBeforeTheRangeStaysRefused) {
  CommonFolder common;
  TempFolder cache;
  write_day_bars(cache.path(), "IDX", utc_ms(2023, 12, 31) / 1000, {{0, 1, 1, 1, 1}});
  const int64_t start = utc_ms(2024, 1, 8, 0, 0, 1);
  const std::vector<HistoryRange> ranges = {{"IDX", start, start + 86'400'000}};
  EXPECT_FALSE(duka_recon_available(cache.path(), ranges, "m1"));
  EXPECT_EQ(duka_prepare_m1_cache(cache.path(), ranges).error(), "no M1 bars in cache for IDX");
  EXPECT_TRUE(duka_recon_available(cache.path(), {{"IDX", start - 2000, start}}, "m1"));
}

}  // namespace
}  // namespace lrv::history
