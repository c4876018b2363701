#include "history/component_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/slots.h"
#include "file_opens.h"
#include "history/m1_prepare.h"
#include "history/recon_m1.h"
#include "history/recon_ticks.h"
#include "history_fixtures.h"
#include "lib/recon_cancel.h"

namespace lrv::history {
namespace {

using testing::CommonFolder;
using testing::flat_bars;
using testing::TempFolder;
using testing::trade;
using testing::write_day_bars;
using testing::write_m1_csv;
using testing::write_ticks;

constexpr int64_t base_s = 1'699'999'980;
constexpr int64_t t0 = base_s * 1000;
constexpr int64_t minute = 60'000;
constexpr int64_t hour_s = 1'700'000'000 / 3600 * 3600;
constexpr int64_t h0 = hour_s * 1000;

TEST(ComponentSeries, PreparationErrors) {
  EXPECT_EQ(reconstruct_components({}).error(), "no components");
  EXPECT_EQ(reconstruct_components({{}, {}}).error(), "no trades");
  TempFolder cache;
  EXPECT_EQ(duka_reconstruct_components_ticks(cache.path(), {}).error(), "no components");
  EXPECT_EQ(duka_reconstruct_components_ticks(cache.path(), {{}, {}}).error(), "no trades");
}

TEST(ComponentSeries, M1ErrorsInTheirOrder) {
  {
    CommonFolder common(false);
    EXPECT_EQ(reconstruct_components({{trade("X", 1, 1, t0, 1, t0 + minute, 1, 0)}}).error(),
              "Common\\Files not found");
  }
  CommonFolder common;
  EXPECT_EQ(reconstruct_components({{trade("X", 1, 1, t0, 1, t0 + minute, 1, 0)}}).error(),
            "CSV not found (" + (common.lrv() / "lrv_m1_X.csv").string() +
                "): No such file or directory (os error 2)");
  write_m1_csv(common, "X", {});
  EXPECT_EQ(reconstruct_components({{trade("X", 1, 1, t0, 1, t0 + minute, 1, 0)}}).error(),
            "no overlapping bars between history and trades");
  EXPECT_EQ(reconstruct_components({{trade("X", 1, 1, t0, 1, t0 + minute, 1, 0)},
                                    {trade("../X", 1, 1, t0, 1, t0 + minute, 1, 0)}})
                .error(),
            "invalid symbol: contains \"/\"");
}

TEST(ComponentSeries, TickErrorsInTheirOrder) {
  TempFolder cache;
  write_ticks(cache.path(), "A", hour_s, {});
  EXPECT_EQ(
      duka_reconstruct_components_ticks(cache.path(), {{trade("A", 1, 1, h0, 1, h0 + 1000, 1, 0)}}).error(),
      "no ticks in cache for A");
  EXPECT_EQ(
      duka_reconstruct_components_ticks(cache.path(), {{trade("A", 1, 1, h0 + 1000, 1, h0, 1, 0)}}).error(),
      "no overlapping ticks between cache and trades");
  EXPECT_EQ(
      duka_reconstruct_components_ticks(cache.path(), {{trade("..", 1, 1, h0, 1, h0 + 1000, 1, 0)}}).error(),
      "invalid symbol: \".\" and \"..\" are not names");
}

// Two components trading X: each gets its own estimate. Component 0 buys 1 lot with unit
// value 100, component 1 buys 1 lot with unit value 300. Component 2 is empty.
std::vector<std::vector<TradeIn>> two_estimates(int64_t start) {
  return {{trade("X", 1, 1, start, 1.0, start + 2 * minute, 1.5, 50)},
          {trade("X", 1, 1, start, 1.0, start + 4 * minute, 1.5, 150)},
          {}};
}

TEST(ComponentSeries, M1SeparateEstimatesCloseOnlyAndAZeroSeriesForAnEmptyComponent) {
  CommonFolder common;
  auto bars = flat_bars(base_s, {1.0, 1.25, 1.25, 1.25, 1.25, 1.25, 1.25});
  bars[1].low = 0.5;  // lows and highs are not used
  write_m1_csv(common, "X", bars);
  auto r = reconstruct_components(two_estimates(t0));
  ASSERT_TRUE(r.ok()) << r.error();
  const ComponentSeries& s = r.value();
  EXPECT_EQ(s.t_ms,
            (std::vector<int64_t>{t0, t0 + minute, t0 + 2 * minute, t0 + 3 * minute, t0 + 4 * minute}));
  EXPECT_EQ(s.series[0], (std::vector<double>{0, 25, 50, 50, 50}));
  EXPECT_EQ(s.series[1], (std::vector<double>{0, 75, 75, 75, 150}));
  EXPECT_EQ(s.series[2], (std::vector<double>{0, 0, 0, 0, 0}));
  EXPECT_EQ(s.bars, 7u);  // the last two bar times add no time: no closed sum changed
  EXPECT_EQ(answer_text(to_answer(s)).substr(0, 23), "{\"t_ms\":[" + std::to_string(t0) + ",");
}

TEST(ComponentSeries, TicksValueASymbolWithoutPriceAtOpenPricePlusResidual) {
  TempFolder cache;
  write_ticks(cache.path(), "X", hour_s, {{0, 1.0}, {1000, 1.0}});
  write_ticks(cache.path(), "Y", hour_s, {{2000, 7.0}, {4000, 7.0}});
  // Y: no move, point value 0, residual 8 accruing over 4 s; it has no price before 2 s.
  auto r = duka_reconstruct_components_ticks(
      cache.path(), {{trade("Y", 1, 1, h0, 7, h0 + 4000, 7, 8)}, {trade("X", 1, 1, h0, 1, h0 + 1000, 1, 0)}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().t_ms, (std::vector<int64_t>{h0, h0 + 1000, h0 + 2000, h0 + 4000}));
  EXPECT_EQ(r.value().series[0], (std::vector<double>{0, 2, 4, 8}));
  EXPECT_EQ(r.value().series[1], (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(r.value().bars, 4u);
  // The equity curve from ticks adds nothing for Y before its first tick.
  auto curve = duka_reconstruct_ticks(0, cache.path(),
                                      std::vector<TradeIn>{trade("Y", 1, 1, h0, 7, h0 + 4000, 7, 8),
                                                           trade("X", 1, 1, h0, 1, h0 + 1000, 1, 0)});
  ASSERT_TRUE(curve.ok()) << curve.error();
  EXPECT_EQ(curve.value().points[1][1], 0);
}

// One row per line of the difference table against the single-curve reconstructions.
TEST(ComponentSeries, DifferencesFromTheEquityReconstructions) {
  CommonFolder common;
  TempFolder cache;
  // Bars and ticks at the same times and prices; the second bar has a low of 0.5.
  auto bars = flat_bars(base_s, {1.0, 1.2, 1.2});
  bars[1].low = 0.5;
  write_m1_csv(common, "X", bars);
  write_ticks(cache.path(), "X", hour_s, {{0, 1.0}, {60'000, 1.2}, {120'000, 1.2}});
  // Unit values 100 and 300: over both trades the estimate is 300 (point value 300 for both,
  // residual -100 for the first); each component alone has no residual. Neither trade closes
  // within the history.
  auto trades_at = [](int64_t s) {
    return std::vector<TradeIn>{trade("X", 1, 1, s, 1.0, s + 4 * minute, 1.5, 50),
                                trade("X", 1, 1, s, 1.0, s + 9 * minute, 1.5, 150)};
  };
  auto split = [](std::vector<TradeIn> t) { return std::vector<std::vector<TradeIn>>{{t[0]}, {t[1]}}; };
  auto m1 = reconstruct_equity(1000, trades_at(t0));
  auto m1c = reconstruct_components(split(trades_at(t0)));
  auto tk = duka_reconstruct_ticks(1000, cache.path(), trades_at(h0));
  auto tkc = duka_reconstruct_components_ticks(cache.path(), split(trades_at(h0)));
  ASSERT_TRUE(m1.ok() && m1c.ok() && tk.ok() && tkc.ok());

  // Estimate: at t1 the curve has 0.2 x 300 - 100 / 4 + 0.2 x 300; the first component 0.2 x 100.
  EXPECT_EQ(m1.value().points[1][1], 1095);
  EXPECT_EQ(tk.value().points[1][1], 1095);
  EXPECT_EQ(m1c.value().series[0][1], 20);
  EXPECT_EQ(m1c.value().series[1][1], 60);
  EXPECT_EQ(tkc.value().series[0][1], 20);
  // Starting value: the deposit versus 0.
  EXPECT_EQ(m1.value().points[0][1], 1000);
  EXPECT_EQ(m1c.value().series[0][0], 0);
  // Prices: the bar's low makes the curve's low (-0.5 x 600 - 25); the series use the close only.
  EXPECT_EQ(m1.value().points[1][2], 675);
  // After the history: the equity curves carry each close at its time, up to the trades' total;
  // the series end at the last bar.
  ASSERT_EQ(m1.value().points.size(), 5u);
  EXPECT_EQ(m1.value().points[3][0], double(t0 + 4 * minute));
  EXPECT_EQ(m1.value().points[4][0], double(t0 + 9 * minute));
  EXPECT_EQ(m1.value().points[4][1], 1200);
  EXPECT_EQ(tk.value().points.back()[0], double(h0 + 9 * minute));
  EXPECT_EQ(tk.value().points.back()[1], 1200);
  EXPECT_EQ(m1c.value().t_ms.back(), t0 + 2 * minute);
  EXPECT_EQ(tkc.value().t_ms.back(), h0 + 2 * minute);
  // Time in the answer: floating-point versus integer.
  EXPECT_EQ(answer_text(to_answer(m1.value())).substr(0, 28), "{\"points\":[[" + std::to_string(t0) + ".0,");
  EXPECT_EQ(answer_text(to_answer(m1c.value())).substr(0, 23), "{\"t_ms\":[" + std::to_string(t0) + ",");
  // Cancel flag: the component commands neither clear nor read it.
  recon_cancel.store(true);
  EXPECT_TRUE(reconstruct_components(split(trades_at(t0))).ok());
  EXPECT_TRUE(duka_reconstruct_components_ticks(cache.path(), split(trades_at(h0))).ok());
  EXPECT_TRUE(recon_cancel.load());
  recon_cancel.store(false);
}

TEST(ComponentSeries, PointsWhileNoTradeIsOpen) {
  CommonFolder common;
  TempFolder cache;
  write_m1_csv(common, "X", flat_bars(base_s, {1, 1, 1, 1, 1}));
  write_ticks(cache.path(), "X", hour_s,
              {{0, 1.0}, {60'000, 1.0}, {120'000, 1.0}, {180'000, 1.0}, {240'000, 1.0}});
  // Nothing is open at the third time, and the closed result does not change there.
  auto two = [](int64_t s) {
    return std::vector<TradeIn>{trade("X", 1, 1, s, 1.0, s + minute, 1.0, 5),
                                trade("X", 1, 1, s + 3 * minute, 1.0, s + 4 * minute, 1.0, 5)};
  };
  // Ticks: a point at every step; M1 and both component commands only where the closed result changed.
  EXPECT_EQ(duka_reconstruct_ticks(10, cache.path(), two(h0)).value().points.size(), 5u);
  EXPECT_EQ(reconstruct_equity(10, two(t0)).value().points.size(), 4u);
  EXPECT_EQ(reconstruct_components({two(t0)}).value().t_ms,
            (std::vector<int64_t>{t0, t0 + minute, t0 + 3 * minute, t0 + 4 * minute}));
  EXPECT_EQ(duka_reconstruct_components_ticks(cache.path(), {two(h0)}).value().t_ms,
            (std::vector<int64_t>{h0, h0 + minute, h0 + 3 * minute, h0 + 4 * minute}));
}

TEST(ComponentSeries, TheWalksReadEachCacheFileOnceEmptyAndDoubtedOnesToo) {
  CommonFolder common;
  TempFolder cache;
  for (const char* symbol : {"A", "B"})
    for (int64_t h = 0; h < 6; ++h)
      write_ticks(cache.path(), symbol, hour_s + h * 3600, {{10, 1.0 + h * 0.01}, {500, 1.0}});
  // An hour the feed answered without ticks, and one it answered so without the download confirming it.
  write_ticks(cache.path(), "A", hour_s + 2 * 3600, {});
  const duka::HourSlot doubted = duka::hour_slot_at(hour_s + 3 * 3600);
  ASSERT_FALSE(duka::write_doubted_empty_file(
      duka::tick_file_path(cache.path(), "B", doubted.year, doubted.month, doubted.day, doubted.hour)));
  // The days of A: the first with bars, the second answered without any, the third doubted.
  const int64_t day_s = hour_s / 86400 * 86400;
  write_day_bars(cache.path(), "A", day_s, {{79'200'000, 1, 1, 1, 1}, {79'260'000, 1.01, 1.01, 1.01, 1.01}});
  write_day_bars(cache.path(), "A", day_s + 86400, {});
  const duka::HourSlot third = duka::hour_slot_at(day_s + 2 * 86400);
  ASSERT_FALSE(duka::write_doubted_empty_file(
      duka::m1_day_file_path(cache.path(), "A", third.year, third.month, third.day)));
  const std::vector<std::vector<TradeIn>> components = {
      {trade("A", 1, 1, h0, 1, h0 + 5 * 3'600'000, 1.05, 50),
       trade("B", -1, 1, h0 + 3'600'000, 1, h0 + 3 * 3'600'000, 1, 0)},
      {trade("B", 1, 2, h0, 1, h0 + 6 * 3'600'000, 1.02, 40)}};
  const std::vector<TradeIn> days = {trade("A", 1, 1, h0, 1, (day_s + 2 * 86400 + 3600) * 1000, 1.01, 1)};
  ASSERT_TRUE(duka_prepare_m1_cache(cache.path(), {{"A", h0 - 86'400'000, (day_s + 3 * 86400) * 1000}}).ok());
  struct Walk {
    const char* name;
    std::function<bool()> run;
    size_t files;
  } walks[] = {
      {"components", [&] { return duka_reconstruct_components_ticks(cache.path(), components).ok(); }, 12},
      {"one backtest", [&] { return duka_reconstruct_ticks(1000, cache.path(), components[0]).ok(); }, 6},
      {"M1 bars of the cache", [&] { return reconstruct_equity(1000, days, cache.path().string()).ok(); }, 3},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.name);
    testing::FileOpens opens(cache.path());
    ASSERT_TRUE(w.run());
    const auto counted = opens.stop();
    ASSERT_FALSE(opens.overflowed());
    EXPECT_GE(counted.size(), w.files);
    for (const auto& [file, n] : counted) EXPECT_EQ(n, 1) << file;
  }
}

TEST(ComponentSampler, EveryStepthTimeAndTheLast) {
  struct Case {
    size_t n, kept, step;
  } cases[] = {{79'999, 79'999, 1},
               {80'000, 40'001, 2},
               {100'000, 50'001, 2},
               {80'001, 40'001, 2},
               {120'000, 60'001, 2},
               {160'000, 40'001, 4},
               {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    ComponentSampler sampler(1);
    size_t most = 0;
    for (size_t i = 0; i < c.n; ++i) {
      if (!sampler.keeps(i)) continue;
      sampler.add(static_cast<int64_t>(i), {i + 0.004});
      most = std::max(most, sampler.out.t_ms.size());
    }
    sampler.finish(c.n - 1, static_cast<int64_t>(c.n - 1), {c.n - 1 + 0.004});
    const ComponentSeries& out = sampler.out;
    EXPECT_LT(most, 80'000u);
    ASSERT_EQ(out.t_ms.size(), c.kept);
    ASSERT_EQ(out.series[0].size(), c.kept);
    EXPECT_EQ(out.t_ms[1 % c.kept], c.kept == 1 ? 0 : static_cast<int64_t>(c.step));
    EXPECT_EQ(out.series[0][1 % c.kept], round_cents((c.kept == 1 ? 0 : c.step) + 0.004));
    EXPECT_EQ(out.t_ms.back(), static_cast<int64_t>(c.n - 1));
    EXPECT_EQ(out.series[0].back(), round_cents(c.n - 1 + 0.004));
  }
  // A last point at the time of the last one kept adds nothing.
  ComponentSampler sampler(1);
  for (int64_t i = 0; i < 80'000; ++i) sampler.add(i, {1.0});
  EXPECT_FALSE(sampler.keeps(80'001));
  sampler.finish(80'001, 79'998, {2.0});
  EXPECT_EQ(sampler.out.t_ms.size(), 40'000u);
  EXPECT_EQ(sampler.out.series[0].back(), 1.0);
}

}  // namespace
}  // namespace lrv::history
