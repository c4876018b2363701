// A report's times are the trade server's clock; the cache is UTC. Trades given in a server's clock
// with its time zone and daylight-saving rule reconstruct as the same trades given in UTC, on both
// cache paths, with the answer's times in the server's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "duka/calendar/dst_rule.h"
#include "history/component_series.h"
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

constexpr int64_t hour_ms = 3'600'000;
constexpr int64_t day_ms = 86'400'000;

// The server's time of a UTC time, as the CSV export writes it.
int64_t local_ms(int64_t t_ms, int32_t gmt, const char* rule) {
  return t_ms + duka::gmt_offset_at(t_ms / 1000, gmt, rule) * 1000;
}

// The second pass of the local hour that the end of summer time repeats has no time of its own.
bool repeated(int64_t t_ms, int32_t gmt, const char* rule) {
  const int64_t s = t_ms / 1000;
  return duka::gmt_offset_at(s, gmt, rule) < duka::gmt_offset_at(s - 3600, gmt, rule);
}

std::vector<std::array<double, 3>> in_server_clock(std::vector<std::array<double, 3>> points, int32_t gmt,
                                                   const char* rule) {
  double last = -INFINITY;
  for (auto& p : points) {
    p[0] = std::max(last, static_cast<double>(local_ms(static_cast<int64_t>(p[0]), gmt, rule)));
    last = p[0];
  }
  return points;
}

void expect_same(const EquityResult& got, const EquityResult& want, const std::string& where) {
  EXPECT_EQ(got.points, want.points) << where;
  EXPECT_EQ(got.bars, want.bars) << where;
  EXPECT_EQ(got.max_eq_dd, want.max_eq_dd) << where;
  EXPECT_EQ(got.min_equity, want.min_equity) << where;
  EXPECT_EQ(got.quality_pct, want.quality_pct) << where;
  EXPECT_EQ(got.bars_covered, want.bars_covered) << where;
  EXPECT_EQ(got.bars_expected, want.bars_expected) << where;
}

// A UTC cache of one symbol's ticks and M1 bars over the hours around the trades, and the trades.
struct Case {
  std::vector<TradeIn> trades;
};

Case make_case(std::mt19937& rng, const std::filesystem::path& cache) {
  // days near the changes of both rules, and any day of the year
  const int64_t days[] = {utc_ms(2024, 3, 8),  utc_ms(2024, 3, 29), utc_ms(2024, 10, 25),
                          utc_ms(2024, 11, 1), utc_ms(2024, 1, 8),  utc_ms(2024, 7, 10)};
  std::uniform_int_distribution<int> pick(0, 6);
  const int which = pick(rng);
  const int64_t start =
      which < 6 ? days[which]
                : utc_ms(2024, 1, 1) + std::uniform_int_distribution<int64_t>(0, 360)(rng) * day_ms;
  std::uniform_int_distribution<int64_t> open_at(0, 60 * hour_ms);
  std::uniform_int_distribution<int64_t> length(5 * 60'000, 20 * hour_ms);
  std::uniform_real_distribution<double> move(-3, 3);
  Case c;
  int64_t first = INT64_MAX, last = INT64_MIN;
  for (int i = 0; i < 3; ++i) {
    const int64_t open = start + open_at(rng);
    const int64_t close = open + length(rng);
    const double dir = i % 2 ? -1 : 1;
    const double m = move(rng);
    c.trades.push_back(trade("XAUUSD", dir, 1, open, 2000, close, 2000 + m, m * 100 * dir));
    first = std::min(first, open);
    last = std::max(last, close);
  }
  double bid = 2000;
  std::uniform_real_distribution<double> step(-0.6, 0.6);
  const int64_t from_hour = (first / hour_ms - 3) * hour_ms;
  const int64_t to_hour = (last / hour_ms + 3) * hour_ms;
  std::vector<DayBar> bars;
  int64_t day = from_hour / day_ms * day_ms;
  for (int64_t h = from_hour; h <= to_hour; h += hour_ms) {
    if (h / day_ms * day_ms != day) {
      write_day_bars(cache, "XAUUSD", day / 1000, bars);
      bars.clear();
      day = h / day_ms * day_ms;
    }
    std::vector<std::pair<uint32_t, double>> ticks;
    for (uint32_t minute = 0; minute < 60; ++minute) {
      bid += step(rng);
      if (minute % 7 == 3) ticks.push_back({minute * 60'000 + 1234, bid});
      const uint32_t in_day = static_cast<uint32_t>(h - day) + minute * 60'000;
      bars.push_back({in_day, bid, bid + 0.3, bid - 0.4, bid + 0.1});
    }
    write_ticks(cache, "XAUUSD", h / 1000, ticks);
  }
  write_day_bars(cache, "XAUUSD", day / 1000, bars);
  return c;
}

TEST(ServerClock, EveryOffsetAndRuleOnBothCachePathsGivesTheUtcReconstructionInTheServersClock) {
  const unsigned seed = 74;
  std::mt19937 rng(seed);
  int compared = 0;
  for (int round = 0; round < 3; ++round) {
    CommonFolder common;
    TempFolder cache;
    const Case c = make_case(rng, cache.path());
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (const TradeIn& t : c.trades) {
      first = std::min(first, t.open_ms);
      last = std::max(last, t.close_ms);
    }
    const std::vector<HistoryRange> ranges = {{"XAUUSD", first - 2 * day_ms, last + day_ms}};
    ASSERT_TRUE(duka_prepare_m1_cache(cache.path(), ranges).ok());
    const auto ticks_utc = duka_reconstruct_ticks(10'000, cache.path(), c.trades);
    const auto m1_utc = reconstruct_equity(10'000, c.trades, cache.path().string());
    ASSERT_TRUE(ticks_utc.ok()) << ticks_utc.error() << " seed " << seed << " round " << round;
    ASSERT_TRUE(m1_utc.ok()) << m1_utc.error() << " seed " << seed << " round " << round;
    for (const char* rule : {"eu", "us", "off"}) {
      for (int32_t gmt = -12; gmt <= 14; ++gmt) {
        std::vector<TradeIn> server = c.trades;
        bool skip = false;
        for (TradeIn& t : server) {
          skip = skip || repeated(t.open_ms, gmt, rule) || repeated(t.close_ms, gmt, rule);
          t.open_ms = local_ms(t.open_ms, gmt, rule);
          t.close_ms = local_ms(t.close_ms, gmt, rule);
        }
        if (skip) continue;
        const std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round) +
                                  " rule " + rule + " gmt " + std::to_string(gmt);
        const auto ticks =
            duka_reconstruct_ticks(10'000, cache.path(), server, std::nullopt, std::nullopt, gmt, rule);
        ASSERT_TRUE(ticks.ok()) << ticks.error() << " " << where;
        EquityResult want = ticks_utc.value();
        want.points = in_server_clock(want.points, gmt, rule);
        expect_same(ticks.value(), want, "ticks " + where);
        const auto m1 =
            reconstruct_equity(10'000, server, cache.path().string(), std::nullopt, std::nullopt, gmt, rule);
        ASSERT_TRUE(m1.ok()) << m1.error() << " " << where;
        want = m1_utc.value();
        want.points = in_server_clock(want.points, gmt, rule);
        expect_same(m1.value(), want, "m1 " + where);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 3 * 3 * 27 / 2);
}

// Gold dips $20 from 14:10 to 14:50 UTC; a GMT+2 server (US rule) prints a buy from 12:00 to 13:00
// UTC as 14:00 to 15:00.
TEST(ServerClock, AReportInTheServersClockMeetsTheUtcCacheOutsideTheDip) {
  CommonFolder common;
  TempFolder cache;
  std::vector<DayBar> bars;
  for (int64_t h = 8; h < 20; ++h) {
    std::vector<std::pair<uint32_t, double>> ticks;
    for (uint32_t minute = 0; minute < 60; minute += 5) {
      const bool dip = h == 14 && minute >= 10 && minute < 50;
      const double bid = dip ? 1980 : 2000 + minute * 0.001;
      ticks.push_back({minute * 60'000, bid});
      for (uint32_t m = minute; m < minute + 5; ++m)
        bars.push_back({static_cast<uint32_t>(h * hour_ms) + m * 60'000, bid, bid, bid, bid});
    }
    write_ticks(cache.path(), "XAUUSD", utc_ms(2024, 1, 9, static_cast<int>(h)) / 1000, ticks);
  }
  write_day_bars(cache.path(), "XAUUSD", utc_ms(2024, 1, 9) / 1000, bars);
  const std::vector<TradeIn> trades = {
      trade("XAUUSD", 1, 1, utc_ms(2024, 1, 9, 14), 2000, utc_ms(2024, 1, 9, 15), 2000.04, 4)};
  ASSERT_TRUE(
      duka_prepare_m1_cache(cache.path(), {{"XAUUSD", utc_ms(2024, 1, 7), utc_ms(2024, 1, 10)}}).ok());
  const auto as_utc = duka_reconstruct_ticks(10'000, cache.path(), trades);
  const auto ticks =
      duka_reconstruct_ticks(10'000, cache.path(), trades, std::nullopt, std::nullopt, 2, "us");
  const auto m1 =
      reconstruct_equity(10'000, trades, cache.path().string(), std::nullopt, std::nullopt, 2, "us");
  ASSERT_TRUE(as_utc.ok() && ticks.ok() && m1.ok());
  EXPECT_GT(as_utc.value().max_eq_dd, 1900);
  EXPECT_LT(ticks.value().max_eq_dd, 10);
  EXPECT_LT(m1.value().max_eq_dd, 10);
  EXPECT_EQ(ticks.value().points.front()[0], static_cast<double>(utc_ms(2024, 1, 9, 14)));
}

// The optimizer's component series read the same clock.
TEST(ServerClock, ComponentSeriesMeetTheUtcCacheAndAnswerInTheServersClock) {
  const unsigned seed = 7474;
  std::mt19937 rng(seed);
  CommonFolder common;
  TempFolder cache;
  const Case c = make_case(rng, cache.path());
  ASSERT_TRUE(duka_prepare_m1_cache(cache.path(), {{"XAUUSD", c.trades[0].open_ms - 4 * day_ms,
                                                    c.trades[0].open_ms + 4 * day_ms}})
                  .ok());
  const std::vector<std::vector<TradeIn>> utc = {c.trades};
  for (const int32_t gmt : {-7, 3}) {
    std::vector<std::vector<TradeIn>> server = utc;
    for (TradeIn& t : server[0]) {
      t.open_ms = local_ms(t.open_ms, gmt, "off");
      t.close_ms = local_ms(t.close_ms, gmt, "off");
    }
    for (const bool by_ticks : {true, false}) {
      const auto want = by_ticks ? duka_reconstruct_components_ticks(cache.path(), utc)
                                 : reconstruct_components(utc, cache.path().string());
      const auto got = by_ticks
                           ? duka_reconstruct_components_ticks(cache.path(), server, gmt, "off")
                           : reconstruct_components(server, cache.path().string(), std::nullopt, gmt, "off");
      ASSERT_TRUE(want.ok() && got.ok()) << "seed " << seed;
      std::vector<int64_t> times = want.value().t_ms;
      for (int64_t& t : times) t += int64_t{gmt} * hour_ms;
      EXPECT_EQ(got.value().t_ms, times) << "seed " << seed << " gmt " << gmt;
      EXPECT_EQ(got.value().series, want.value().series) << "seed " << seed << " gmt " << gmt;
    }
  }
}

}  // namespace
}  // namespace lrv::history
