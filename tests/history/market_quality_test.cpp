// The data quality of both reconstructions on the market's calendar: a position held over a weekend
// on a complete cache, and seeded caches with expected hours removed against the test's own count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "duka/cache_paths.h"
#include "duka/calendar.h"
#include "duka/slots.h"
#include "history/m1_prepare.h"
#include "history/recon_m1.h"
#include "history/recon_ticks.h"
#include "history_fixtures.h"

namespace lrv::history {
namespace {

using testing::CommonFolder;
using testing::market_open_at;
using testing::TempFolder;
using testing::trade;
using testing::utc_ms;

constexpr int64_t minute_ms = 60'000;
constexpr int64_t hour_ms = 3'600'000;
constexpr int64_t day_ms = 24 * hour_ms;

// How an hour of a symbol stands in the cache.
enum class Hour { full, missing, empty, unreadable };

// One symbol's hours in both kinds: a few ticks and a bar for every minute not dropped, for the full
// hours; an empty or unreadable tick file and no bars for the others.
void write_symbol(const std::filesystem::path& cache, const std::string& symbol,
                  const std::map<int64_t, Hour>& hours, const std::set<int64_t>& dropped_minutes,
                  std::mt19937& rng) {
  std::map<int64_t, std::vector<testing::DayBar>> days;
  std::uniform_int_distribution<uint32_t> at(0, 3'599'999);
  for (const auto& [h, kind] : hours) {
    const int64_t hour_s = h * 3600;
    if (kind == Hour::empty) testing::write_ticks(cache, symbol, hour_s, {});
    if (kind == Hour::unreadable) {
      const duka::HourSlot s = duka::hour_slot_at(hour_s);
      testing::write_text(duka::tick_file_path(cache, symbol, s.year, s.month, s.day, s.hour), "bad");
    }
    if (kind != Hour::full) continue;
    std::vector<uint32_t> ms = {at(rng), at(rng), at(rng)};
    std::sort(ms.begin(), ms.end());
    testing::write_ticks(cache, symbol, hour_s, {{ms[0], 1.1}, {ms[1], 1.2}, {ms[2], 1.15}});
    const int64_t day = duka::floor_div(h * hour_ms, day_ms);
    for (int64_t m = 0; m < 60; ++m) {
      const int64_t t = h * hour_ms + m * minute_ms;
      if (dropped_minutes.count(t / minute_ms)) continue;
      days[day].push_back({static_cast<uint32_t>(t - day * day_ms), 1.1, 1.2, 1.0, 1.15});
    }
  }
  for (const auto& [day, bars] : days) testing::write_day_bars(cache, symbol, day * 86'400, bars);
}

struct Own {
  int64_t covered = 0;
  int64_t expected = 0;
};

double own_pct(Own c) {
  if (c.expected < 1) return 100;
  return std::round(
             std::min(100.0, static_cast<double>(c.covered) / static_cast<double>(c.expected) * 100.0) *
             100.0) /
         100.0;
}

// The slots (minutes or hours) that each symbol's trades touch while the market is open, and those
// of them that `has_data` says hold data, slot by slot.
template <class HasData>
Own own_count(const std::vector<TradeIn>& trades, int64_t slot_ms, HasData&& has_data) {
  std::set<std::pair<std::string, int64_t>> slots;
  for (const TradeIn& t : trades)
    for (int64_t n = duka::floor_div(t.open_ms, slot_ms); t.open_ms < t.close_ms && n * slot_ms < t.close_ms;
         ++n)
      if (market_open_at(std::max(t.open_ms, n * slot_ms))) slots.insert({t.symbol, n});
  Own own;
  for (const auto& [symbol, n] : slots) {
    ++own.expected;
    own.covered += has_data(symbol, n) ? 1 : 0;
  }
  return own;
}

std::vector<HistoryRange> recon_ranges(const std::vector<TradeIn>& trades) {
  std::vector<HistoryRange> ranges;
  for (const TradeIn& t : trades) {
    auto r =
        std::find_if(ranges.begin(), ranges.end(), [&](const HistoryRange& x) { return x.feed == t.symbol; });
    if (r == ranges.end()) {
      ranges.push_back({t.symbol, t.open_ms - 2 * day_ms, t.close_ms + day_ms});
    } else {
      r->start_ms = std::min(r->start_ms, t.open_ms - 2 * day_ms);
      r->end_ms = std::max(r->end_ms, t.close_ms + day_ms);
    }
  }
  return ranges;
}

Result<EquityResult> from_m1(const std::filesystem::path& cache, const std::vector<TradeIn>& trades) {
  auto prepared = duka_prepare_m1_cache(cache, recon_ranges(trades));
  if (!prepared.ok()) return Error{prepared.error()};
  return reconstruct_equity(10'000, trades);
}

TEST(MarketQuality, AWeekendHeldPositionOnACompleteCacheReadsFullOnBothPaths) {
  CommonFolder common;
  // Friday 12 January 2024 18:00 to Monday 15 January 04:00 UTC; the market closes at Friday 22:00
  // and opens at Sunday 22:00.
  const int64_t first = utc_ms(2024, 1, 12, 18) / hour_ms, last = utc_ms(2024, 1, 15, 4) / hour_ms;
  const int64_t sunday_23 = utc_ms(2024, 1, 14, 23) / hour_ms;
  const std::vector<TradeIn> trades = {
      trade("EURUSD", 1, 1, utc_ms(2024, 1, 12, 20), 1.1, utc_ms(2024, 1, 15, 2), 1.15, 50)};
  struct Case {
    const char* name;
    bool weekend_data;  // an instrument that trades every day
    bool sunday_23_missing;
    double quality;
    int64_t hours, minutes;  // covered
  } cases[] = {
      {"the open hours", false, false, 100, 6, 360},
      {"every hour of the weekend too", true, false, 100, 6, 360},
      {"weekend data hides no gap", true, true, 83.33, 5, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder cache;
    std::map<int64_t, Hour> hours;
    for (int64_t h = first; h <= last; ++h)
      if (c.weekend_data || market_open_at(h * hour_ms))
        hours[h] = c.sunday_23_missing && h == sunday_23 ? Hour::missing : Hour::full;
    std::mt19937 rng(1);
    write_symbol(cache.path(), "EURUSD", hours, {}, rng);

    auto ticks = duka_reconstruct_ticks(10'000, cache.path(), trades);
    ASSERT_TRUE(ticks.ok()) << ticks.error();
    EXPECT_EQ(ticks.value().quality_pct, c.quality);
    EXPECT_EQ(ticks.value().bars_covered, c.hours);
    EXPECT_EQ(ticks.value().bars_expected, 6);  // Friday 20 and 21, Sunday 22 and 23, Monday 0 and 1

    auto m1 = from_m1(cache.path(), trades);
    ASSERT_TRUE(m1.ok()) << m1.error();
    EXPECT_EQ(m1.value().quality_pct, c.quality);
    EXPECT_EQ(m1.value().bars_covered, c.minutes);
    EXPECT_EQ(m1.value().bars_expected, 360);
  }
}

TEST(MarketQuality, GeneratedCachesMatchTheOwnCountOnBothPaths) {
  const unsigned seed = 20'261'216;
  std::mt19937 rng(seed);
  CommonFolder common;
  const std::vector<std::string> names = {"AAA", "BBB", "CCC"};
  // Weeks of 2023 to 2025, and the weeks in which New York's clocks change.
  const std::vector<int64_t> starts = {utc_ms(2023, 1, 2), utc_ms(2024, 3, 5), utc_ms(2024, 10, 29),
                                       utc_ms(2025, 3, 4), utc_ms(2025, 6, 17)};
  std::uniform_int_distribution<size_t> pick_start(0, starts.size() - 1);
  std::uniform_int_distribution<int64_t> shift_days(0, 30);
  std::uniform_int_distribution<int> symbol_count(1, 3), trade_count(1, 6), percent(0, 99);
  std::uniform_int_distribution<int> removal(1, 3);
  constexpr int64_t window_hours = 8 * 24;
  int both_ran = 0, agreed = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    // Whole-hour trades over whole hours of data: the two paths must agree.
    const bool aligned = round % 2 == 0;
    const int64_t start_h = (starts[pick_start(rng)] + shift_days(rng) * day_ms) / hour_ms;
    TempFolder cache;
    std::map<std::string, std::map<int64_t, Hour>> layout;
    std::map<std::string, std::set<int64_t>> dropped;  // minutes
    const int n_symbols = symbol_count(rng);
    for (int s = 0; s < n_symbols; ++s) {
      const bool every_day = percent(rng) < 30;
      std::map<int64_t, Hour>& hours = layout[names[s]];
      for (int64_t h = start_h; h < start_h + window_hours; ++h) {
        const bool open = market_open_at(h * hour_ms);
        if (!open && !every_day) continue;
        hours[h] = open && percent(rng) < 15 ? static_cast<Hour>(removal(rng)) : Hour::full;
        if (!aligned && hours[h] == Hour::full)
          for (int64_t m = 0; m < 60; ++m)
            if (percent(rng) < 3) dropped[names[s]].insert(h * 60 + m);
      }
      write_symbol(cache.path(), names[s], hours, dropped[names[s]], rng);
    }
    std::uniform_int_distribution<int> pick_symbol(0, n_symbols - 1);
    std::uniform_int_distribution<int64_t> at_hour(start_h, start_h + window_hours - 1);
    std::uniform_int_distribution<int64_t> ms_in_hour(0, hour_ms - 1);
    std::uniform_int_distribution<int64_t> length_hours(-2, 60);
    std::vector<TradeIn> trades;
    const int n_trades = trade_count(rng);
    for (int i = 0; i < n_trades; ++i) {
      int64_t open = at_hour(rng) * hour_ms, close = open + length_hours(rng) * hour_ms;
      if (!aligned) open += ms_in_hour(rng), close += ms_in_hour(rng);
      close = std::min(close, (start_h + window_hours) * hour_ms);
      trades.push_back(trade(names[pick_symbol(rng)], i % 2 ? 1 : -1, 1, open, 1.1, close, 1.15, 5));
    }

    const Own hours = own_count(trades, hour_ms, [&](const std::string& symbol, int64_t h) {
      auto found = layout[symbol].find(h);
      return found != layout[symbol].end() && found->second == Hour::full;
    });
    const Own minutes = own_count(trades, minute_ms, [&](const std::string& symbol, int64_t m) {
      auto found = layout[symbol].find(duka::floor_div(m, 60));
      return found != layout[symbol].end() && found->second == Hour::full && !dropped[symbol].count(m);
    });

    auto ticks = duka_reconstruct_ticks(10'000, cache.path(), trades);
    auto m1 = from_m1(cache.path(), trades);
    // A symbol without a tick in its trades' span, or without a bar in its range, is refused; trades
    // that all close before they open leave the ticks nothing to walk.
    if (!ticks.ok() && ticks.error() != "no equity points produced") {
      EXPECT_EQ(ticks.error().rfind("no ticks in cache for ", 0), 0u) << ticks.error();
    }
    if (!m1.ok()) {
      EXPECT_EQ(m1.error().rfind("no M1 bars in cache for ", 0), 0u) << m1.error();
    }
    for (const auto& [r, own] : {std::pair{&ticks, hours}, std::pair{&m1, minutes}}) {
      if (!r->ok()) continue;
      const EquityResult& e = r->value();
      EXPECT_EQ(e.bars_covered, own.covered);
      EXPECT_EQ(e.bars_expected, own.expected);
      EXPECT_LE(e.bars_covered, e.bars_expected);
      EXPECT_EQ(e.quality_pct, own.covered < own.expected ? std::min(own_pct(own), 99.99) : 100.0);
      EXPECT_EQ(e.quality_pct == 100, own.covered == own.expected);
    }
    if (!ticks.ok() || !m1.ok()) continue;
    ++both_ran;
    if (!aligned) continue;
    EXPECT_EQ(ticks.value().quality_pct, m1.value().quality_pct);
    agreed += ticks.value().quality_pct < 100 ? 1 : 0;
  }
  // Most rounds reach both paths, and some of the agreeing ones miss hours.
  EXPECT_GE(both_ran, 25);
  EXPECT_GE(agreed, 3);
}

}  // namespace
}  // namespace lrv::history
