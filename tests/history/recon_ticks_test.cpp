#include "history/recon_ticks.h"

#include <gtest/gtest.h>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/slots.h"
#include "history/cached_ticks.h"
#include "history/tick_stream.h"
#include "history_fixtures.h"
#include "lib/recon_cancel.h"

namespace lrv::history {
namespace {

using testing::TempFolder;
using testing::trade;
using testing::write_ticks;

constexpr int64_t hour_s = 1'700'000'000 / 3600 * 3600;  // 14 November 2023, 22:00 UTC
constexpr int64_t h0 = hour_s * 1000;

// Every distinct time of a walk with the symbols' prices after it (-1 for none yet).
struct Step {
  int64_t t = 0;
  std::vector<double> prices;
  bool operator==(const Step&) const = default;
};

std::vector<Step> walk(const std::filesystem::path& cache, const std::vector<std::string>& symbols,
                       const std::vector<SymbolRange>& ranges) {
  TickMerge merge(cache, symbols, ranges, nullptr);
  std::vector<Step> steps;
  int64_t before = INT64_MIN;
  EXPECT_TRUE(merge.walk([&](int64_t t) { before = t; },
                         [&](int64_t t) {
                           EXPECT_EQ(before, t);
                           Step step{t, {}};
                           for (size_t s = 0; s < symbols.size(); ++s)
                             step.prices.push_back(merge.has_price[s] ? merge.price[s] : -1);
                           steps.push_back(step);
                         }));
  return steps;
}

TEST(TickMerge, BoundsIncludedSortedAndMissingHoursPassedOver) {
  TempFolder cache;
  write_ticks(cache.path(), "X", hour_s, {{500, 1.0}, {100, 1.1}, {100, 1.2}, {3'599'999, 1.3}});
  write_ticks(cache.path(), "X", hour_s + 7200, {{0, 2.0}});
  std::filesystem::path broken = cache.path() / "X" / "2023" / "10" / "14" / "23.fxtick";
  testing::write_text(broken, "xx");  // an hour that cannot be read
  // Equal times make one step, the last bid of file order wins.
  EXPECT_EQ(walk(cache.path(), {"X"}, {{h0 + 100, h0 + 7'200'000}}),
            (std::vector<Step>{
                {h0 + 100, {1.2}}, {h0 + 500, {1.0}}, {h0 + 3'599'999, {1.3}}, {h0 + 7'200'000, {2.0}}}));
  EXPECT_EQ(walk(cache.path(), {"X"}, {{h0 + 101, h0 + 499}}), std::vector<Step>{});
  EXPECT_EQ(walk(cache.path(), {"X"}, {{h0 + 501, h0 + 100}}), std::vector<Step>{});
}

TEST(TickMerge, TicksPastTheirHourWaitForTheHoursTheyFallIn) {
  TempFolder cache;
  constexpr uint32_t hour = 3'600'000;
  // The first file reaches into the next hour, into a missing one and past the last file.
  write_ticks(cache.path(), "X", hour_s, {{hour + 5, 1.0}, {10, 1.1}, {3 * hour + 7, 1.2}, {4 * hour, 1.3}});
  write_ticks(cache.path(), "X", hour_s + 3600, {{1, 2.0}, {5, 2.1}, {9, 2.2}});
  write_ticks(cache.path(), "X", hour_s + 3 * 3600, {{7, 3.0}});
  EXPECT_EQ(walk(cache.path(), {"X"}, {{h0, h0 + 4 * hour}}),
            (std::vector<Step>{{h0 + 10, {1.1}},
                               {h0 + hour + 1, {2.0}},
                               {h0 + hour + 5, {2.1}},  // the earlier file's tick of that time comes first
                               {h0 + hour + 9, {2.2}},
                               {h0 + 3 * hour + 7, {3.0}},
                               {h0 + 4 * hour, {1.3}}}));
}

TEST(TickMerge, SymbolsTogetherInTimeOrder) {
  TempFolder cache;
  write_ticks(cache.path(), "A", hour_s, {{0, 1.0}, {20, 1.1}, {40, 1.2}});
  write_ticks(cache.path(), "B", hour_s, {{20, 5.0}, {30, 5.1}});
  write_ticks(cache.path(), "B", hour_s + 3600, {{0, 5.2}});
  EXPECT_EQ(walk(cache.path(), {"A", "B", "C"}, {{h0, h0 + 40}, {h0, h0 + 3'600'000}, {h0, h0 + 10}}),
            (std::vector<Step>{{h0, {1.0, -1, -1}},
                               {h0 + 20, {1.1, 5.0, -1}},
                               {h0 + 30, {1.1, 5.1, -1}},
                               {h0 + 40, {1.2, 5.1, -1}},
                               {h0 + 3'600'000, {1.2, 5.2, -1}}}));
  // An empty range gives no tick.
  EXPECT_EQ(walk(cache.path(), {"A", "B"}, {{h0 + 1, h0}, {h0 + 25, h0 + 35}}),
            (std::vector<Step>{{h0 + 30, {-1, 5.1}}}));
}

TEST(TickMerge, ACancelFlagStopsTheReadingBeforeAFile) {
  TempFolder cache;
  for (int64_t h = 0; h < 3; ++h) write_ticks(cache.path(), "X", hour_s + h * 3600, {{0, 1.0}, {5, 1.0}});
  for (const std::vector<std::string>& symbols : {std::vector<std::string>{"X"}, {"X", "Y"}}) {
    SCOPED_TRACE(symbols.size());
    std::atomic<bool> cancel{false};
    TickMerge merge(cache.path(), symbols, std::vector<SymbolRange>(symbols.size(), {h0, h0 + 3 * 3'600'000}),
                    &cancel);
    std::vector<int64_t> times;
    EXPECT_FALSE(merge.walk([](int64_t) {},
                            [&](int64_t t) {
                              times.push_back(t);
                              cancel.store(true);
                            }));
    EXPECT_TRUE(merge.cancelled());
    EXPECT_EQ(times, (std::vector<int64_t>{h0, h0 + 5}));  // the rest of the hour at hand
  }
}

TEST(ReconstructTicks, TicksOfOneMillisecondMakeOneStepAndTheLastBidWins) {
  TempFolder cache;
  write_ticks(cache.path(), "X", hour_s, {{0, 1.0}, {1000, 1.5}, {1000, 1.1}, {1000, 1.2}, {2000, 1.0}});
  // A buy and a sell of one symbol are both valued at the bid.
  auto r = duka_reconstruct_ticks(1000, cache.path(),
                                  std::vector<TradeIn>{trade("X", 1, 1, h0, 1.0, h0 + 2000, 1.0, 0),
                                                       trade("X", -1, 1, h0 + 1000, 1.0, h0 + 5000, 1.0, 0),
                                                       trade("X", 1, 1, h0, 1.0, h0 + 10'000, 1.1, 100)});
  ASSERT_TRUE(r.ok()) << r.error();
  // Estimate 1000 (the one trade that moved): point values 1000, -1000, 1000.
  // t=1000 at the bid 1.2: buy1 +200, sell -200, buy2 +200.
  const auto& p = r.value().points;
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0][0], double(h0));
  EXPECT_EQ(p[0][1], 1000);
  EXPECT_EQ(p[1][0], double(h0 + 1000));
  EXPECT_EQ(p[1][1], 1200);
  EXPECT_EQ(p[2][0], double(h0 + 2000));
  EXPECT_EQ(p[2][1], 1000);  // buy1 closed at 0, sell 0, buy2 at 1.0
  // The closes after the last tick at their times, buy2 at the last bid until its own.
  EXPECT_EQ(p[3][0], double(h0 + 5000));
  EXPECT_EQ(p[3][1], 1000);
  EXPECT_EQ(p[4][0], double(h0 + 10'000));
  EXPECT_EQ(p[4][1], 1100);
  EXPECT_EQ(r.value().bars, 3u);
  EXPECT_EQ(r.value().max_eq_dd, 200);
  EXPECT_EQ(r.value().max_eq_dd_pct, 16.67);
  EXPECT_EQ(r.value().min_equity, 1000);
  // The trades span one hour, and its file is there.
  EXPECT_EQ(r.value().quality_pct, 100);
  EXPECT_EQ(r.value().bars_covered, 1);
  EXPECT_EQ(r.value().bars_expected, 1);
}

TEST(ReconstructTicks, QualityCountsTheHoursTheFeedTradedAndThoseMissing) {
  TempFolder cache;
  constexpr int64_t hour = 3'600'000;
  // X: ticks for hour 0, hour 1 fetched without data (no trading), 3 too short for its count; nothing
  // for 2 and 4 on. The hours are those of a Tuesday night, the market open.
  write_ticks(cache.path(), "X", hour_s, {{0, 1.0}, {1000, 1.1}});
  write_ticks(cache.path(), "X", hour_s + 3600, {});
  const duka::HourSlot third = duka::hour_slot_at(hour_s + 3 * 3600);
  testing::write_text(duka::tick_file_path(cache.path(), "X", third.year, third.month, third.day, third.hour),
                      std::string("\x02\0\0\0", 4) + std::string(28, '\0'));
  write_ticks(cache.path(), "Y", hour_s, {{0, 5.0}});
  write_ticks(cache.path(), "Y", hour_s + 7200, {{0, 5.0}});
  struct Case {
    const char* name;
    std::vector<TradeIn> trades;
    double quality;
    int64_t covered, expected;
  } cases[] = {
      {"one hour of three that traded", {trade("X", 1, 1, h0, 1, h0 + 4 * hour, 1.1, 10)}, 33.33, 1, 3},
      {"an hour ending the span is not in it", {trade("X", 1, 1, h0, 1, h0 + 2 * hour, 1.1, 10)}, 100, 1, 1},
      {"an hour started is in it", {trade("X", 1, 1, h0 + 1000, 1, h0 + 2 * hour + 1, 1.1, 10)}, 50, 1, 2},
      {"a file too short for its count is not valued",
       {trade("X", 1, 1, h0 + 3 * hour, 1, h0 + 4 * hour, 1.1, 10), trade("X", 1, 1, h0, 1, h0 + 1, 1, 0)},
       50,
       1,
       2},
      {"overlapping trades count their hours once",
       {trade("X", 1, 1, h0, 1, h0 + 3 * hour, 1.1, 10), trade("X", -1, 1, h0 + hour, 1, h0 + 2 * hour, 1, 5),
        trade("X", 1, 1, h0 + 1000, 1, h0 + 2000, 1, 0)},
       50,
       1,
       2},
      {"the symbols' hours add up",
       {trade("X", 1, 1, h0, 1, h0 + 2 * hour, 1.1, 10), trade("Y", 1, 1, h0, 5, h0 + 4 * hour, 5.5, 10)},
       60,
       3,
       5},
      {"a span ending before it starts has no hour",
       {trade("X", 1, 1, h0, 1, h0 + hour, 1.1, 10), trade("X", 1, 1, h0 + 9 * hour, 1, h0, 1, 0)},
       100,
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = duka_reconstruct_ticks(1000, cache.path(), c.trades);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().quality_pct, c.quality);
    EXPECT_EQ(r.value().bars_covered, c.covered);
    EXPECT_EQ(r.value().bars_expected, c.expected);
  }
}

TEST(ReconstructTicks, StepsFarFewerThanTheRecordsAreBucketedByTheirOwnCount) {
  TempFolder cache;
  // 60,000 records at 1,000 distinct times: buckets of 1 point, not of 10.
  std::vector<std::pair<uint32_t, double>> ticks;
  for (uint32_t i = 0; i < 60'000; ++i) ticks.push_back({i / 60, 1.0 + (i / 60) * 1e-5});
  write_ticks(cache.path(), "X", hour_s, ticks);
  auto r = duka_reconstruct_ticks(1000, cache.path(),
                                  std::vector<TradeIn>{trade("X", 1, 1, h0, 1, h0 + 999, 1.00999, 9.99)});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().bars, 1000u);
  ASSERT_EQ(r.value().points.size(), 1000u);
  EXPECT_EQ(r.value().points[999][0], double(h0 + 999));
  EXPECT_EQ(r.value().points[999][1], 1009.99);
}

TEST(ReconstructTicks, ATradeWithoutAPriceYetAddsNothingAndTheLateClosesAreCarried) {
  TempFolder cache;
  write_ticks(cache.path(), "X", hour_s, {{0, 1.0}, {2000, 1.0}});
  write_ticks(cache.path(), "Y", hour_s, {{1000, 5.0}, {3000, 5.5}});
  // Y has no move and no estimate: point value 0, its residual 10 would accrue, but Y has no
  // price at t=0. Both trades close after the last tick: at their times, X at its last bid.
  auto r = duka_reconstruct_ticks(100, cache.path(),
                                  std::vector<TradeIn>{trade("Y", 1, 1, h0, 5, h0 + 4000, 5, 10),
                                                       trade("X", 1, 1, h0, 1.0, h0 + 60'000, 1.5, 50)});
  ASSERT_TRUE(r.ok()) << r.error();
  const auto& p = r.value().points;
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[0][1], 100);    // X at 1.0, Y without price
  EXPECT_EQ(p[1][1], 102.5);  // Y: 0.25 x 10
  EXPECT_EQ(p[2][1], 105);
  EXPECT_EQ(p[3][0], double(h0 + 3000));
  EXPECT_EQ(p[3][1], 107.5);
  EXPECT_EQ(p[4][0], double(h0 + 4000));
  EXPECT_EQ(p[4][1], 110);  // Y closed, X at 1.0
  EXPECT_EQ(p[5][0], double(h0 + 60'000));
  EXPECT_EQ(p[5][1], 160);  // the trades' total
}

TEST(ReconstructTicks, ErrorsInTheirOrder) {
  TempFolder cache;
  recon_cancel.store(true);
  auto r = duka_reconstruct_ticks(100, cache.path(), std::vector<TradeIn>{});
  EXPECT_EQ(r.error(), "no trades");
  EXPECT_TRUE(recon_cancel.load());
  // A cached hour holding only the count 0 adds no tick.
  write_ticks(cache.path(), "A", hour_s, {});
  write_ticks(cache.path(), "B", hour_s, {{0, 1.0}});
  r = duka_reconstruct_ticks(100, cache.path(),
                             std::vector<TradeIn>{trade("B", 1, 1, h0, 1, h0 + 1000, 1, 0),
                                                  trade("A", 1, 1, h0, 1, h0 + 1000, 1, 0)});
  EXPECT_EQ(r.error(), "no ticks in cache for A");
  EXPECT_FALSE(recon_cancel.load());
  // Every symbol without a tick in its range is named, in the trades' order: no file at all, only
  // empty files, or ticks only outside the range.
  write_ticks(cache.path(), "D", hour_s, {{5000, 1.0}});
  r = duka_reconstruct_ticks(
      100, cache.path(),
      std::vector<TradeIn>{trade("C", 1, 1, h0, 1, h0 + 1000, 1, 0), trade("B", 1, 1, h0, 1, h0 + 1000, 1, 0),
                           trade("A", 1, 1, h0, 1, h0 + 1000, 1, 0)});
  EXPECT_EQ(r.error(), "no ticks in cache for C, A");
  r = duka_reconstruct_ticks(
      100, cache.path(),
      std::vector<TradeIn>{trade("D", 1, 1, h0, 1, h0 + 1000, 1, 0), trade("A", 1, 1, h0, 1, h0 + 1000, 1, 0),
                           trade("B", 1, 1, h0, 1, h0 + 1000, 1, 0)});
  EXPECT_EQ(r.error(), "no ticks in cache for A");
  r = duka_reconstruct_ticks(100, cache.path(),
                             std::vector<TradeIn>{trade("D", 1, 1, h0, 1, h0 + 1000, 1, 0),
                                                  trade("B", 1, 1, h0, 1, h0 + 1000, 1, 0)});
  EXPECT_EQ(r.error(), "no ticks in cache for D");
  // Every symbol's last close before its first open: empty lists, no error until the end.
  r = duka_reconstruct_ticks(100, cache.path(),
                             std::vector<TradeIn>{trade("A", 1, 1, h0 + 1000, 1, h0, 1, 0)});
  EXPECT_EQ(r.error(), "no equity points produced");
  r = duka_reconstruct_ticks(100, cache.path(),
                             std::vector<TradeIn>{trade("..", 1, 1, h0, 1, h0 + 1000, 1, 0)});
  EXPECT_EQ(r.error(), "invalid symbol: \".\" and \"..\" are not names");
}

TEST(ReconstructTicks, TheWalkStopsWhenItFindsTheFlagSet) {
  TempFolder cache;
  write_ticks(cache.path(), "X", hour_s, {{0, 1.0}});
  std::vector<TradeIn> trades = {trade("X", 1, 1, h0, 1, h0 + 1000, 1, 0)};
  PreparedTrades prepared = prepare_trades(trades);
  std::atomic<bool> cancel{true};
  EXPECT_EQ(walk_tick_equity(100, prepared, cache.path(), cancel).error(), "cancelled");
  cancel.store(false);
  EXPECT_TRUE(walk_tick_equity(100, prepared, cache.path(), cancel).ok());
}

TEST(ReconAvailable, RangesAndKinds) {
  TempFolder cache;
  write_ticks(cache.path(), "T", hour_s + 3600, {{0, 1.0}});
  write_ticks(cache.path(), "EMPTY", hour_s, {});
  testing::write_day_bars(cache.path(), "M", hour_s / 86400 * 86400, {{0, 1, 1, 1, 1}});
  // Doubted slots hold no records: the page offers their download again.
  const auto doubted_hour = duka::hour_slot_at(hour_s);
  const auto doubted_day = duka::day_slot_at(hour_s);
  ASSERT_FALSE(duka::write_doubted_empty_file(duka::tick_file_path(
      cache.path(), "DOUBTED", doubted_hour.year, doubted_hour.month, doubted_hour.day, doubted_hour.hour)));
  ASSERT_FALSE(duka::write_doubted_empty_file(
      duka::m1_day_file_path(cache.path(), "DOUBTED", doubted_day.year, doubted_day.month, doubted_day.day)));
  const int64_t from = h0 - 86'400'000, to = h0 + 7'200'000;
  struct Case {
    const char* name;
    std::vector<HistoryRange> ranges;
    const char* kind;
    bool available;
  } cases[] = {
      {"no ranges", {}, "ticks", false},
      {"a tick file with data in the range", {{"T", from, to}}, "ticks", true},
      {"the hour holding the end counts", {{"T", from, h0 + 3'600'000}}, "ticks", true},
      {"the hour before the end", {{"T", from, h0 + 3'599'999}}, "ticks", false},
      {"only 4-byte files", {{"EMPTY", from, to}}, "ticks", false},
      {"only a doubted hour", {{"DOUBTED", from, to}}, "ticks", false},
      {"only a doubted day", {{"DOUBTED", from, to}}, "m1", false},
      {"M1 kind looks at day files", {{"M", from, to}}, "m1", true},
      {"any kind but ticks", {{"M", from, to}}, "Ticks", true},
      {"day files are not tick files", {{"M", from, to}}, "ticks", false},
      {"every range must be satisfied", {{"T", from, to}, {"EMPTY", from, to}}, "ticks", false},
      {"a bad symbol", {{"../T", from, to}}, "ticks", false},
      {"the widest range, cut to the feed's years", {{"T", INT64_MIN, INT64_MAX}}, "ticks", true},
      {"the widest range of days", {{"M", INT64_MIN, INT64_MAX}}, "m1", true},
      {"the widest range with nothing cached", {{"NONE", INT64_MIN, INT64_MAX}}, "ticks", false},
      {"wholly before the feed's history", {{"T", INT64_MIN, 0}}, "ticks", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(duka_recon_available(cache.path(), c.ranges, c.kind), c.available);
  }
}

TEST(TickMerge, RangesAreCutToTheFeedsHistory) {
  TempFolder cache;
  write_ticks(cache.path(), "X", hour_s, {{0, 1.0}});
  EXPECT_EQ(walk(cache.path(), {"X"}, {{INT64_MIN, INT64_MAX}}), (std::vector<Step>{{h0, {1.0}}}));
  EXPECT_EQ(walk(cache.path(), {"X"}, {{INT64_MIN, 1'000'000}}), std::vector<Step>{});
}

TEST(TickMerge, TheWidestRangeStopsAtTheCancelFlag) {
  TempFolder cache;
  write_ticks(cache.path(), "X", hour_s, {{0, 1.0}});
  std::atomic<bool> cancel{true};
  TickMerge merge(cache.path(), {"X"}, {{INT64_MIN, INT64_MAX}}, &cancel);
  EXPECT_FALSE(merge.walk([](int64_t) {}, [](int64_t) {}));
}

}  // namespace
}  // namespace lrv::history
