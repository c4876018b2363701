// The equity curve passes through every close of the trades, inside the history or not, so its
// drawdown is never below the drawdown of the balance of the same trades.
#include <gtest/gtest.h>

#include <algorithm>

#include "history/recon_m1.h"
#include "history/recon_ticks.h"
#include "history_fixtures.h"

namespace lrv::history {
namespace {

using testing::CommonFolder;
using testing::TempFolder;
using testing::trade;

constexpr int64_t hour_s = 1'700'000'000 / 3600 * 3600;  // Tuesday 14 November 2023, 22:00 UTC
constexpr int64_t h0 = hour_s * 1000;
constexpr int64_t minute = 60'000;
constexpr double deposit = 10'000;

// The deepest fall of deposit plus the results summed in close order.
double balance_drawdown(std::vector<TradeIn> trades) {
  std::stable_sort(trades.begin(), trades.end(),
                   [](const TradeIn& a, const TradeIn& b) { return a.close_ms < b.close_ms; });
  double balance = deposit, peak = deposit, deepest = 0;
  for (const TradeIn& t : trades) {
    balance += t.pl;
    peak = std::max(peak, balance);
    deepest = std::max(deepest, peak - balance);
  }
  return deepest;
}

// One lot of X from `open` to `close` (minutes from the history's start), 100,000 a price unit.
TradeIn x_trade(int64_t open_min, int64_t close_min, double pl) {
  return trade("X", 1, 1, h0 + open_min * minute, 1.0, h0 + close_min * minute, 1.0 + pl / 1e5, pl);
}

TEST(EquityFloor, TheEquityDrawdownIsNeverBelowTheBalanceDrawdown) {
  // Three hours of history, X flat at 1.0 at every minute.
  TempFolder cache;
  CommonFolder common;
  std::vector<testing::Bar> bars;
  for (int h = 0; h < 3; ++h) {
    std::vector<std::pair<uint32_t, double>> ticks;
    for (uint32_t m = 0; m < 60; ++m) {
      ticks.push_back({m * 60'000, 1.0});
      bars.push_back({hour_s + h * 3600 + m * 60, 1.0, 1.0, 1.0, 1.0});
    }
    testing::write_ticks(cache.path(), "X", hour_s + h * 3600, ticks);
  }
  testing::write_m1_csv(common, "X", bars);

  struct Case {
    const char* name;
    std::vector<TradeIn> trades;
  } cases[] = {
      {"inside the history",
       {x_trade(5, 20, 300), x_trade(30, 50, -1000), x_trade(60, 80, -200), x_trade(90, 120, 900)}},
      {"closing after it",
       {x_trade(5, 20, 300), x_trade(150, 200, -1000), x_trade(210, 230, -200), x_trade(240, 300, 900)}},
      {"wholly after it, recovering before the end",
       {x_trade(5, 20, 10), x_trade(200, 220, -1000), x_trade(230, 260, 1200)}},
      {"before it", {x_trade(-120, -100, 300), x_trade(-90, -60, -1000), x_trade(30, 50, -200)}},
      {"across its start", {x_trade(-30, 10, -1000), x_trade(20, 40, 400), x_trade(50, 70, -600)}},
      {"before and after it", {x_trade(-60, -30, -700), x_trade(60, 90, 200), x_trade(200, 260, -900)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double balance_dd = balance_drawdown(c.trades);
    double total = 0;
    for (const TradeIn& t : c.trades) total += t.pl;
    auto ticks = duka_reconstruct_ticks(deposit, cache.path(), c.trades);
    auto m1 = reconstruct_equity(deposit, c.trades);
    for (const Result<EquityResult>* r : {&ticks, &m1}) {
      ASSERT_TRUE(r->ok()) << r->error();
      EXPECT_GE(r->value().max_eq_dd, balance_dd);
      EXPECT_EQ(r->value().points.back()[1], deposit + total);
    }
  }
}

}  // namespace
}  // namespace lrv::history
