// A portfolio's members keep their own contract estimates: the portfolio's curve is the sum of its
// members' curves, as the optimizer's component series of the same members give it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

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

constexpr int64_t minute_ms = 60'000;

// The index at 4700, down 60 points from 12:00 to 13:00 UTC on 9 January 2024.
double index_at(int64_t minute_of_day) {
  const bool dip = minute_of_day >= 12 * 60 && minute_of_day < 13 * 60;
  return (dip ? 4640.0 : 4700.0) + static_cast<double>(minute_of_day % 7) * 0.25;
}

void write_index(const std::filesystem::path& cache) {
  std::vector<DayBar> bars;
  for (int h = 9; h < 18; ++h) {
    std::vector<std::pair<uint32_t, double>> ticks;
    for (int m = 0; m < 60; ++m) {
      const double p = index_at(h * 60 + m);
      ticks.push_back({static_cast<uint32_t>(m) * 60'000, p});
      bars.push_back({static_cast<uint32_t>((h * 60 + m) * minute_ms), p, p, p, p});
    }
    write_ticks(cache, "USA500IDXUSD", utc_ms(2024, 1, 9, h) / 1000, ticks);
  }
  write_day_bars(cache, "USA500IDXUSD", utc_ms(2024, 1, 9) / 1000, bars);
}

// Member A trades at $1 a point per lot (five trades), member B at $10 (two), all through the dip.
std::vector<std::vector<TradeIn>> members_trades() {
  const int64_t day = utc_ms(2024, 1, 9);
  std::vector<TradeIn> a, b;
  for (int i = 0; i < 5; ++i) {
    const int64_t open = day + (10 * 60 + 7 * i) * minute_ms;
    const int64_t close = day + (15 * 60 + 11 * i) * minute_ms;
    const double o = index_at(10 * 60 + 7 * i), c = index_at(15 * 60 + 11 * i);
    a.push_back(trade("USA500IDXUSD", 1, 1, open, o, close, c, (c - o) * 1));
  }
  for (int i = 0; i < 2; ++i) {
    const int64_t open = day + (11 * 60 + 13 * i) * minute_ms;
    const int64_t close = day + (16 * 60 + 3 * i) * minute_ms;
    const double o = index_at(11 * 60 + 13 * i), c = index_at(16 * 60 + 3 * i);
    b.push_back(trade("USA500IDXUSD", 1, 1, open, o, close, c, (c - o) * 10));
  }
  return {a, b};
}

TEST(MemberEstimates, ThePortfoliosCurveIsTheSumOfItsMembersOnBothPaths) {
  CommonFolder common;
  TempFolder cache;
  write_index(cache.path());
  const auto members = members_trades();
  ASSERT_TRUE(
      duka_prepare_m1_cache(cache.path(), {{"USA500IDXUSD", utc_ms(2024, 1, 7), utc_ms(2024, 1, 10)}}).ok());
  std::vector<TradeIn> merged;
  std::vector<int64_t> member_of;
  for (size_t m = 0; m < members.size(); ++m)
    for (const TradeIn& t : members[m]) {
      merged.push_back(t);
      member_of.push_back(static_cast<int64_t>(m));
    }
  const double deposit = 20'000;
  for (const bool by_ticks : {true, false}) {
    const auto parts = by_ticks ? duka_reconstruct_components_ticks(cache.path(), members)
                                : reconstruct_components(members, cache.path().string());
    ASSERT_TRUE(parts.ok()) << parts.error();
    std::map<int64_t, double> summed;
    double peak = -INFINITY, deepest = 0;
    for (size_t i = 0; i < parts.value().t_ms.size(); ++i) {
      const double equity = deposit + parts.value().series[0][i] + parts.value().series[1][i];
      summed[parts.value().t_ms[i]] = equity;
      peak = std::max(peak, equity);
      deepest = std::max(deepest, peak - equity);
    }
    const auto one =
        by_ticks ? duka_reconstruct_ticks(deposit, cache.path(), merged, std::nullopt, member_of)
                 : reconstruct_equity(deposit, merged, cache.path().string(), std::nullopt, member_of);
    const auto pooled = by_ticks ? duka_reconstruct_ticks(deposit, cache.path(), merged)
                                 : reconstruct_equity(deposit, merged, cache.path().string());
    ASSERT_TRUE(one.ok() && pooled.ok());
    int met = 0;
    for (const auto& p : one.value().points) {
      const auto at = summed.find(static_cast<int64_t>(p[0]));
      if (at == summed.end()) continue;
      EXPECT_NEAR(p[1], at->second, 0.011) << (by_ticks ? "ticks" : "m1") << " at " << p[0];
      ++met;
    }
    EXPECT_GT(met, 300);
    EXPECT_NEAR(one.value().max_eq_dd, deepest, 0.011) << (by_ticks ? "ticks" : "m1");
    // one estimate for both members values B's lots at A's dollar a point
    EXPECT_LT(pooled.value().max_eq_dd, deepest / 2) << (by_ticks ? "ticks" : "m1");
  }
}

// The portfolio's curve, told each trade's backtest as its member, against the sum of the
// components' series (one per item, its weight in its lots), on both cache paths.
void expect_sum_of_components(const std::filesystem::path& cache,
                              const std::vector<std::vector<TradeIn>>& items,
                              const std::vector<int64_t>& item_backtest, const std::string& trace) {
  std::vector<TradeIn> merged;
  std::vector<int64_t> member_of;
  for (size_t i = 0; i < items.size(); ++i)
    for (const TradeIn& t : items[i]) {
      merged.push_back(t);
      member_of.push_back(item_backtest[i]);
    }
  const double deposit = 50'000;
  for (const bool by_ticks : {true, false}) {
    SCOPED_TRACE(trace + (by_ticks ? ", ticks" : ", m1"));
    const auto parts = by_ticks ? duka_reconstruct_components_ticks(cache, items)
                                : reconstruct_components(items, cache.string());
    ASSERT_TRUE(parts.ok()) << parts.error();
    std::map<int64_t, double> summed;
    for (size_t p = 0; p < parts.value().t_ms.size(); ++p) {
      double equity = deposit;
      for (const auto& series : parts.value().series) equity += series[p];
      summed[parts.value().t_ms[p]] = equity;
    }
    const auto one = by_ticks ? duka_reconstruct_ticks(deposit, cache, merged, std::nullopt, member_of)
                              : reconstruct_equity(deposit, merged, cache.string(), std::nullopt, member_of);
    ASSERT_TRUE(one.ok()) << one.error();
    int met = 0;
    for (const auto& point : one.value().points) {
      const auto at = summed.find(static_cast<int64_t>(point[0]));
      if (at == summed.end()) continue;
      ASSERT_NEAR(point[1], at->second, 0.011) << "at " << point[0];
      ++met;
    }
    EXPECT_GT(met, 0);
  }
}

TEST(MemberEstimates, GeneratedMembersSharingSymbolsAndDatesSumToThePortfoliosCurve) {
  CommonFolder common;
  TempFolder cache;
  write_index(cache.path());
  ASSERT_TRUE(
      duka_prepare_m1_cache(cache.path(), {{"USA500IDXUSD", utc_ms(2024, 1, 7), utc_ms(2024, 1, 10)}}).ok());
  const uint32_t seed = 742026;
  std::mt19937 rng(seed);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const double dollars_a_point[] = {0.1, 1, 10, 25};
  const int64_t day = utc_ms(2024, 1, 9);
  for (int round = 0; round < 12; ++round) {
    // Backtests of one symbol on one day, each with its own contract; items over them, a backtest
    // at times in two items of different weights.
    const int backtests = pick(2, 4);
    std::vector<double> contract;
    std::vector<std::vector<TradeIn>> trades(static_cast<size_t>(backtests));
    for (int b = 0; b < backtests; ++b) {
      contract.push_back(dollars_a_point[pick(0, 3)]);
      for (int n = pick(1, 4), i = 0; i < n; ++i) {
        // Every trade spans the dip, so that each moves and its estimate is its backtest's own.
        const int open = pick(9 * 60, 12 * 60 - 1), close = pick(12 * 60, 17 * 60 + 59);
        const double o = index_at(open), c = index_at(close);
        const double dir = pick(0, 1) ? 1 : -1, lots = pick(1, 30) / 10.0;
        trades[static_cast<size_t>(b)].push_back(trade("USA500IDXUSD", dir, lots, day + open * minute_ms, o,
                                                       day + close * minute_ms, c,
                                                       (c - o) * dir * lots * contract.back()));
      }
    }
    std::vector<std::vector<TradeIn>> items;
    std::vector<int64_t> item_backtest;
    for (int b = 0; b < backtests; ++b)
      for (int copies = pick(0, 2) == 0 ? 2 : 1; copies > 0; --copies) {
        const double weight = pick(1, 4) * 0.5;
        std::vector<TradeIn> weighted = trades[static_cast<size_t>(b)];
        for (TradeIn& t : weighted) {
          t.volume *= weight;
          t.pl *= weight;
        }
        items.push_back(weighted);
        item_backtest.push_back(b);
      }
    expect_sum_of_components(cache.path(), items, item_backtest,
                             "seed " + std::to_string(seed) + ", round " + std::to_string(round));
  }
}

TEST(MemberEstimates, AMemberListOfAnotherLengthIsRefused) {
  TempFolder cache;
  const auto members = members_trades();
  const auto r =
      duka_reconstruct_ticks(1000, cache.path(), members[0], std::nullopt, std::vector<int64_t>{0, 1});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "members: one per trade");
}

}  // namespace
}  // namespace lrv::history
