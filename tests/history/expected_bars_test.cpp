#include "history/expected_bars.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "duka/calendar/calendar.h"
#include "duka/calendar/market_week.h"
#include "history_fixtures.h"

namespace lrv::history {
namespace {

using duka::market_week_after;
using duka::MarketWeek;
using duka::open_ms_within;

using testing::market_open_at;
using testing::utc_ms;

constexpr int64_t minute = 60'000;
constexpr int64_t hour = 3'600'000;

// The slots the spans touch while the market is open, slot by slot. The market opens and closes on
// whole hours, so a slot is open or closed as a whole and its first touched millisecond tells.
int64_t count_slot_by_slot(const std::vector<TradeSpan>& spans, int64_t slot_ms) {
  std::set<int64_t> slots;
  for (const TradeSpan& s : spans)
    for (int64_t n = duka::floor_div(s.open_ms, slot_ms); s.open_ms < s.close_ms && n * slot_ms < s.close_ms;
         ++n)
      if (market_open_at(std::max(s.open_ms, n * slot_ms))) slots.insert(n);
  return static_cast<int64_t>(slots.size());
}

TEST(MarketWeek, OpensSundayAndClosesFridayAt17NewYorkTime) {
  struct Case {
    const char* name;
    int64_t at;
    int64_t open, close;
  } cases[] = {
      {"a winter Wednesday", utc_ms(2024, 1, 10, 12), utc_ms(2024, 1, 7, 22), utc_ms(2024, 1, 12, 22)},
      {"a summer Wednesday", utc_ms(2024, 7, 10, 12), utc_ms(2024, 7, 7, 21), utc_ms(2024, 7, 12, 21)},
      {"Saturday gives the next week", utc_ms(2024, 1, 13, 12), utc_ms(2024, 1, 14, 22),
       utc_ms(2024, 1, 19, 22)},
      {"the close itself gives the next week", utc_ms(2024, 1, 12, 22), utc_ms(2024, 1, 14, 22),
       utc_ms(2024, 1, 19, 22)},
      {"Sunday before the open", utc_ms(2024, 1, 14, 21, 59), utc_ms(2024, 1, 14, 22),
       utc_ms(2024, 1, 19, 22)},
      {"summer time begins that Sunday", utc_ms(2024, 3, 9), utc_ms(2024, 3, 10, 21),
       utc_ms(2024, 3, 15, 21)},
      {"summer time ends that Sunday", utc_ms(2024, 11, 2), utc_ms(2024, 11, 3, 22), utc_ms(2024, 11, 8, 22)},
      {"the week before summer time ends", utc_ms(2024, 10, 30), utc_ms(2024, 10, 27, 21),
       utc_ms(2024, 11, 1, 21)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MarketWeek week = market_week_after(c.at);
    EXPECT_EQ(week.open_ms, c.open);
    EXPECT_EQ(week.close_ms, c.close);
  }
}

TEST(ExpectedSlots, HandComputedCases) {
  const int64_t wed = utc_ms(2024, 1, 10);  // a Wednesday
  struct Case {
    const char* name;
    std::vector<TradeSpan> spans;
    int64_t minutes, hours;
  } cases[] = {
      // The open hours from Sunday 22:00: 22, 23 and 00.
      {"winter Friday 23:00 to Monday 01:00", {{utc_ms(2024, 1, 12, 23), utc_ms(2024, 1, 15, 1)}}, 180, 3},
      {"summer Friday 23:00 to Monday 01:00", {{utc_ms(2024, 7, 12, 23), utc_ms(2024, 7, 15, 1)}}, 240, 4},
      {"winter Friday after 20:00", {{utc_ms(2024, 1, 12, 20), utc_ms(2024, 1, 12, 23, 30)}}, 120, 2},
      {"over the Sunday summer time begins",
       {{utc_ms(2024, 3, 8, 20), utc_ms(2024, 3, 11)}},
       5 * 60,
       5},  // Friday 20 and 21 (closing at 22:00), Sunday 21, 22 and 23
      {"over the Sunday summer time ends",
       {{utc_ms(2024, 11, 1, 20), utc_ms(2024, 11, 4)}},
       3 * 60,
       3},  // Friday 20 (closing at 21:00), Sunday 22 and 23
      {"overlapping",
       {{wed + 10 * hour, wed + 11 * hour}, {wed + 10 * hour + hour / 2, wed + 12 * hour}},
       120,
       2},
      {"touching", {{wed + 10 * hour, wed + 11 * hour}, {wed + 11 * hour, wed + 12 * hour}}, 120, 2},
      {"two in one hour",
       {{wed + 10 * hour, wed + 10 * hour + 10 * minute},
        {wed + 10 * hour + 40 * minute, wed + 10 * hour + 50 * minute}},
       20,
       1},
      {"inside another", {{wed + 10 * hour, wed + 14 * hour}, {wed + 11 * hour, wed + 12 * hour}}, 240, 4},
      {"close not after open",
       {{wed + 10 * hour, wed + 10 * hour}, {wed + 12 * hour, wed + 11 * hour}},
       0,
       0},
      {"a part of a minute touches it", {{wed + 30'000, wed + 150'000}}, 3, 1},
      {"only a weekend", {{utc_ms(2024, 1, 13, 1), utc_ms(2024, 1, 14, 21)}}, 0, 0},
      {"two whole weeks", {{utc_ms(2024, 1, 8), utc_ms(2024, 1, 22)}}, 240 * 60, 240},
      {"unsorted input", {{wed + 20 * hour, wed + 21 * hour}, {wed, wed + hour}}, 120, 2},
      {"none", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_slot_count(touched_slots(c.spans, minute), minute), c.minutes);
    EXPECT_EQ(open_slot_count(touched_slots(c.spans, hour), hour), c.hours);
    EXPECT_EQ(count_slot_by_slot(c.spans, minute), c.minutes);
    EXPECT_EQ(count_slot_by_slot(c.spans, hour), c.hours);
  }
}

TEST(ExpectedSlots, MatchTheSlotBySlotCountOnRandomSpans) {
  const unsigned seed = 53;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int64_t> start(utc_ms(2019, 1, 1), utc_ms(2026, 1, 1));
  std::uniform_int_distribution<int64_t> length(-hour, 9 * 24 * hour);
  for (int round = 0; round < 60; ++round) {
    std::vector<TradeSpan> spans;
    for (int i = 0; i < 5; ++i) {
      const int64_t s = start(rng) % (12 * 24 * hour) + utc_ms(2019, 1, 1) + round * 40 * 24 * hour;
      spans.push_back({s, s + length(rng)});
    }
    const std::vector<SlotRange> minutes = touched_slots(spans, minute);
    ASSERT_EQ(open_slot_count(minutes, minute), count_slot_by_slot(spans, minute))
        << "seed " << seed << " round " << round;
    ASSERT_EQ(open_slot_count(touched_slots(spans, hour), hour), count_slot_by_slot(spans, hour))
        << "seed " << seed << " round " << round;
    for (size_t i = 1; i < minutes.size(); ++i) ASSERT_GT(minutes[i].first, minutes[i - 1].last + 1);
  }
}

TEST(ExpectedSlots, LongSpansAreCountedWeekByWholeWeek) {
  // 400 years are 146,097 days, exactly 20,871 weeks of 120 open hours.
  const int64_t from = utc_ms(2000, 1, 3);  // a Monday
  const int64_t to = from + 146'097LL * 86'400'000;
  EXPECT_EQ(open_slot_count(touched_slots({{from, to}}, hour), hour), 20'871LL * 120);
  EXPECT_EQ(open_slot_count(touched_slots({{from, to}}, minute), minute), 20'871LL * 120 * 60);
  // The widest spans are cut some 35,000 years from 1970, and still counted at once.
  EXPECT_GT(open_slot_count(touched_slots({{INT64_MIN, INT64_MAX}}, hour), hour), 0);
}

TEST(MarketWeek, OpenTimeWithinAnIntervalMatchesTheMinuteByMinuteCount) {
  const unsigned seed = 5;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int64_t> start(utc_ms(2021, 1, 1), utc_ms(2026, 1, 1));
  std::uniform_int_distribution<int64_t> length(0, 30 * 24 * 60);
  for (int round = 0; round < 40; ++round) {
    const int64_t from = start(rng) / minute * minute, to = from + length(rng) * minute;
    int64_t own = 0;
    for (int64_t t = from; t < to; t += minute) own += market_open_at(t) ? minute : 0;
    ASSERT_EQ(open_ms_within(from, to), own) << "seed " << seed << " round " << round;
  }
}

TEST(CoveredSlots, CountsEachTouchedSlotWithDataOnceInAscendingOrder) {
  // Minutes from 1 January 1970 00:00 UTC, a Wednesday evening in New York: the market is open.
  CoveredSlots covered({{2, 4}, {10, 10}}, minute);
  for (int64_t slot : {0, 2, 2, 3, 1, 5, 9, 10, 11, 4}) covered.add(slot);
  EXPECT_EQ(covered.coverage().covered, 3);  // 2, 3 and 10; the repeat, 1 and 4 come too late
  EXPECT_EQ(covered.coverage().expected, 4);
  // The feed answered day 0: minute 4 had no trading.
  EXPECT_EQ(covered.coverage({0}).expected, 3);
  EXPECT_EQ(covered.coverage({1}).expected, 4);
}

TEST(CoveredSlots, TheFeedSaysWhichMinutesTradedAndTheWeekWhatAGapIs) {
  // Friday 12 January 2024 20:00 UTC to Monday 15 January 02:00: the market closes at Friday 22:00
  // and opens at Sunday 22:00 UTC; 54 hours, 6 of them in the market's week.
  const SlotRange span{utc_ms(2024, 1, 12, 20) / minute, utc_ms(2024, 1, 15, 2) / minute - 1};
  const int64_t friday = utc_ms(2024, 1, 12) / (24 * hour), saturday = friday + 1, sunday = friday + 2,
                monday = friday + 3;
  const int64_t saturday_noon = utc_ms(2024, 1, 13, 12) / minute,
                friday_20 = utc_ms(2024, 1, 12, 20) / minute;
  struct Case {
    const char* name;
    duka::TradingWeek week;
    std::vector<int64_t> bars;
    std::vector<int64_t> answered;
    int64_t covered, expected;
  } cases[] = {
      {"no cache to ask: the week's minutes", duka::TradingWeek::market, {}, {}, 0, 360},
      {"a Saturday bar is a minute of trading", duka::TradingWeek::market, {saturday_noon}, {}, 1, 361},
      {"every day answered without bars",
       duka::TradingWeek::market,
       {},
       {friday, saturday, sunday, monday},
       0,
       0},
      {"Friday answered with one bar, the rest missing",
       duka::TradingWeek::market,
       {friday_20},
       {friday},
       1,
       241},
      {"crypto: every minute is in the week", duka::TradingWeek::every_day, {}, {}, 0, 54 * 60},
      {"crypto weekend not cached",
       duka::TradingWeek::every_day,
       {friday_20},
       {friday, monday},
       1,
       1 + 48 * 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoveredSlots slots({span}, minute, c.week);
    for (int64_t bar : c.bars) slots.add(bar);
    EXPECT_EQ(slots.coverage(c.answered).covered, c.covered);
    EXPECT_EQ(slots.coverage(c.answered).expected, c.expected);
  }
}

TEST(CoveragePct, FullOnlyWhenNothingExpectedIsMissing) {
  EXPECT_EQ(coverage_pct({0, 0}), 100);
  EXPECT_EQ(coverage_pct({2, 3}), 66.67);
  EXPECT_EQ(coverage_pct({6, 54}), 11.11);
  EXPECT_EQ(coverage_pct({54, 54}), 100);
  EXPECT_EQ(coverage_pct({39'999, 40'000}), 99.99);  // 99.9975 would round up to 100
}

}  // namespace
}  // namespace lrv::history
