// The data quality of both reconstructions, told by the feed: caches made from the test's own
// calendar of each group of the catalog (holidays, daily breaks, weekends, summer time), complete or
// with hours and days removed, against the test's own count.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "duka/cache/cache_paths.h"
#include "duka/calendar/calendar.h"
#include "duka/calendar/slots.h"
#include "history/m1_prepare.h"
#include "history/recon_m1.h"
#include "history/recon_ticks.h"
#include "history_fixtures.h"

namespace lrv::history {
namespace {

using testing::CommonFolder;
using testing::TempFolder;
using testing::trade;
using testing::utc_ms;

constexpr int64_t minute_ms = 60'000;
constexpr int64_t hour_ms = 3'600'000;
constexpr int64_t day_ms = 24 * hour_ms;

enum class Group { fx, metals, indices, energies, crypto, stocks };

struct Instrument {
  const char* feed;
  Group group;
};

const Instrument instruments[] = {
    {"EURUSD", Group::fx},
    {"XAUUSD", Group::metals},
    {"USA500IDXUSD", Group::indices},
    {"LIGHTCMDUSD", Group::energies},
    {"BTCUSD", Group::crypto},
    {"AAPLUSUSD", Group::stocks},
};

Group group_of(const std::string& feed) {
  for (const Instrument& i : instruments)
    if (feed == i.feed) return i.group;
  throw std::runtime_error("no instrument " + feed);
}

// Sunday 17:00 to Friday 17:00 New York; every day for crypto.
bool in_week(Group g, int64_t t_ms) { return g == Group::crypto || testing::market_open_at(t_ms); }

// The generated feed's calendar: whether it has prices for an instrument of the group in the minute.
bool feed_trades(Group g, int64_t t_ms) {
  if (g == Group::crypto) return true;
  const testing::Wall w = testing::new_york_wall(t_ms);
  const bool holiday = (w.month == 12 && w.day == 25) || (w.month == 1 && w.day == 1);
  if (holiday || !in_week(g, t_ms)) return false;
  const bool daily_break = w.minute >= 17 * 60 && w.minute < 18 * 60;
  switch (g) {
    case Group::fx:
      return true;
    case Group::metals:
    case Group::indices:
    case Group::energies:
      return !daily_break;
    case Group::stocks:
      return w.weekday != std::chrono::Sunday && w.minute >= 9 * 60 + 30 && w.minute < 16 * 60;
    case Group::crypto:
      break;
  }
  return true;
}

bool hour_trades(Group g, int64_t h) {
  for (int64_t m = 0; m < 60; ++m)
    if (feed_trades(g, h * hour_ms + m * minute_ms)) return true;
  return false;
}

// How an hour's tick file stands in a generated cache.
enum class Hour { ticks, empty, absent, unreadable };

// One symbol's cache over [first_h, last_h]: ticks in every hour the feed trades, an empty file for
// every other hour of the week (the feed answered without data) and for some outside it, and per UTC
// day a day file with a bar for every minute the feed trades. Hours and days in `removed_*` stand
// absent (an unreadable tick file for some).
struct SymbolCache {
  std::map<int64_t, Hour> hours;
  std::set<int64_t> days;  // with a day file
};

SymbolCache write_symbol(const std::filesystem::path& cache, const std::string& feed, int64_t first_h,
                         int64_t last_h, const std::set<int64_t>& removed_hours,
                         const std::set<int64_t>& removed_days, std::mt19937& rng) {
  const Group g = group_of(feed);
  SymbolCache out;
  std::uniform_int_distribution<int> percent(0, 99);
  for (int64_t h = first_h; h <= last_h; ++h) {
    const int64_t day = duka::floor_div(h * hour_ms, day_ms);
    Hour kind = hour_trades(g, h) ? Hour::ticks : Hour::empty;
    if (kind == Hour::empty && !in_week(g, h * hour_ms) && percent(rng) < 50) kind = Hour::absent;
    if (removed_hours.count(h) || removed_days.count(day))
      kind = percent(rng) < 20 ? Hour::unreadable : Hour::absent;
    out.hours[h] = kind;
    const duka::HourSlot s = duka::hour_slot_at(h * 3600);
    if (kind == Hour::empty) testing::write_ticks(cache, feed, h * 3600, {});
    if (kind == Hour::unreadable)
      testing::write_text(duka::tick_file_path(cache, feed, s.year, s.month, s.day, s.hour), "bad");
    if (kind != Hour::ticks) continue;
    std::vector<std::pair<uint32_t, double>> ticks;
    for (int64_t m = 0; m < 60; m += 7)
      if (feed_trades(g, h * hour_ms + m * minute_ms))
        ticks.push_back({static_cast<uint32_t>(m * minute_ms + 500), 1.1});
    testing::write_ticks(cache, feed, h * 3600, ticks);
  }
  for (int64_t day = duka::floor_div(first_h * hour_ms, day_ms); day * day_ms <= last_h * hour_ms; ++day) {
    if (removed_days.count(day)) continue;
    std::vector<testing::DayBar> bars;
    bool week = false;
    for (int64_t m = 0; m < 1440; ++m) {
      const int64_t t = day * day_ms + m * minute_ms;
      week = week || in_week(g, t);
      if (feed_trades(g, t)) bars.push_back({static_cast<uint32_t>(m * minute_ms), 1.1, 1.2, 1.0, 1.15});
    }
    if (bars.empty() && !week) continue;  // a closed day is not fetched
    testing::write_day_bars(cache, feed, day * 86'400, bars);
    out.days.insert(day);
  }
  return out;
}

struct Own {
  int64_t covered = 0;
  int64_t expected = 0;
};

double own_pct(Own c) {
  if (c.expected < 1) return 100;
  const double pct =
      std::round(std::min(100.0, static_cast<double>(c.covered) / static_cast<double>(c.expected) * 100.0) *
                 100.0) /
      100.0;
  return c.covered < c.expected ? std::min(pct, 99.99) : pct;
}

// The slots each symbol's trades touch, counted slot by slot: a slot whose file the cache holds
// readable is expected (and covered) when it holds data; one without is expected inside the week.
template <class Stands>
Own own_count(const std::vector<TradeIn>& trades, int64_t slot_ms, Stands&& stands) {
  std::set<std::pair<std::string, int64_t>> slots;
  for (const TradeIn& t : trades)
    for (int64_t n = duka::floor_div(t.open_ms, slot_ms); t.open_ms < t.close_ms && n * slot_ms < t.close_ms;
         ++n)
      slots.insert({t.symbol, n});
  Own own;
  for (const auto& [symbol, n] : slots) {
    bool read = false, data = false;
    stands(symbol, n, read, data);
    if (read ? data : in_week(group_of(symbol), n * slot_ms)) ++own.expected;
    if (read && data) ++own.covered;
  }
  return own;
}

Own own_hours(const std::vector<TradeIn>& trades, std::map<std::string, SymbolCache>& caches) {
  return own_count(trades, hour_ms, [&](const std::string& symbol, int64_t h, bool& read, bool& data) {
    auto found = caches[symbol].hours.find(h);
    const Hour kind = found == caches[symbol].hours.end() ? Hour::absent : found->second;
    read = kind == Hour::ticks || kind == Hour::empty;
    data = kind == Hour::ticks;
  });
}

Own own_minutes(const std::vector<TradeIn>& trades, std::map<std::string, SymbolCache>& caches) {
  return own_count(trades, minute_ms, [&](const std::string& symbol, int64_t m, bool& read, bool& data) {
    read = caches[symbol].days.count(duka::floor_div(m * minute_ms, day_ms)) > 0;
    data = read && feed_trades(group_of(symbol), m * minute_ms);
  });
}

std::vector<std::string> every_day(const std::vector<TradeIn>& trades) {
  std::vector<std::string> names;
  for (const TradeIn& t : trades)
    if (group_of(t.symbol) == Group::crypto) names.push_back(t.symbol);
  return names;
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

Result<EquityResult> from_ticks(const std::filesystem::path& cache, const std::vector<TradeIn>& trades) {
  return duka_reconstruct_ticks(10'000, cache, trades, every_day(trades));
}

Result<EquityResult> from_m1(const std::filesystem::path& cache, const std::vector<TradeIn>& trades) {
  auto prepared = duka_prepare_m1_cache(cache, recon_ranges(trades));
  if (!prepared.ok()) return Error{prepared.error()};
  return reconstruct_equity(10'000, trades, cache.string(), every_day(trades));
}

int64_t hour_of(int64_t t_ms) { return duka::floor_div(t_ms, hour_ms); }

TEST(MarketQuality, CompleteCachesReadFullOverHolidaysBreaksAndWeekends) {
  CommonFolder common;
  struct Case {
    const char* name;
    const char* feed;
    int64_t open_ms, close_ms;
    std::vector<int64_t> removed_days;  // UTC days absent from the cache
    double quality;
    int64_t hours_expected;
  } cases[] = {
      // 25 December stands in the cache without data: no trading, nothing missing.
      {"Christmas 2023", "EURUSD", utc_ms(2023, 12, 22, 12), utc_ms(2023, 12, 26, 12), {}, 100, 48 - 24},
      {"New Year 2024", "EURUSD", utc_ms(2023, 12, 29, 12), utc_ms(2024, 1, 2, 12), {}, 100, 48 - 24},
      {"24 to 25 December 2024", "XAUUSD", utc_ms(2024, 12, 24, 0), utc_ms(2024, 12, 26, 0), {}, 100, 28},
      // 17:00 to 18:00 New York is 22:00 UTC in winter.
      {"S&P 500 over two daily breaks",
       "USA500IDXUSD",
       utc_ms(2024, 1, 9, 12),
       utc_ms(2024, 1, 11, 12),
       {},
       100,
       48 - 2},
      {"WTI over a break in summer time",
       "LIGHTCMDUSD",
       utc_ms(2024, 7, 9, 12),
       utc_ms(2024, 7, 10, 12),
       {},
       100,
       24 - 1},
      {"a crypto weekend", "BTCUSD", utc_ms(2024, 1, 12, 0), utc_ms(2024, 1, 15, 0), {}, 100, 72},
      {"a crypto weekend not cached",
       "BTCUSD",
       utc_ms(2024, 1, 12, 0),
       utc_ms(2024, 1, 15, 0),
       {utc_ms(2024, 1, 13) / day_ms, utc_ms(2024, 1, 14) / day_ms},
       33.33,
       72},
      {"a Saturday-only crypto position without data",
       "BTCUSD",
       utc_ms(2024, 1, 13, 6),
       utc_ms(2024, 1, 13, 18),
       {utc_ms(2024, 1, 13) / day_ms},
       0,
       12},
      {"a stock over a weekend",
       "AAPLUSUSD",
       utc_ms(2024, 1, 12, 12),
       utc_ms(2024, 1, 16, 12),
       {},
       100,
       7 + 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder cache;
    std::mt19937 rng(3);
    std::map<std::string, SymbolCache> caches;
    const std::set<int64_t> removed(c.removed_days.begin(), c.removed_days.end());
    caches[c.feed] = write_symbol(cache.path(), c.feed, hour_of(c.open_ms) - 96, hour_of(c.close_ms) + 30, {},
                                  removed, rng);
    const std::vector<TradeIn> trades = {trade(c.feed, 1, 1, c.open_ms, 1.1, c.close_ms, 1.15, 50)};
    const Own hours = own_hours(trades, caches), minutes = own_minutes(trades, caches);
    EXPECT_EQ(hours.expected, c.hours_expected);
    auto ticks = from_ticks(cache.path(), trades);
    auto m1 = from_m1(cache.path(), trades);
    ASSERT_TRUE(ticks.ok()) << ticks.error();
    ASSERT_TRUE(m1.ok()) << m1.error();
    EXPECT_EQ(ticks.value().quality_pct, c.quality);
    EXPECT_EQ(ticks.value().bars_covered, hours.covered);
    EXPECT_EQ(ticks.value().bars_expected, hours.expected);
    EXPECT_EQ(m1.value().quality_pct, c.quality);
    EXPECT_EQ(m1.value().bars_covered, minutes.covered);
    EXPECT_EQ(m1.value().bars_expected, minutes.expected);
  }
}

TEST(MarketQuality, GeneratedCachesOfEveryGroupMatchTheOwnCountOnBothPaths) {
  const unsigned seed = 20'261'217;
  std::mt19937 rng(seed);
  CommonFolder common;
  // Christmas and New Year, the weeks in which New York's clocks change, and plain weeks.
  const std::vector<int64_t> starts = {utc_ms(2023, 12, 20), utc_ms(2023, 12, 28), utc_ms(2024, 12, 21),
                                       utc_ms(2024, 3, 7),   utc_ms(2024, 10, 31), utc_ms(2025, 3, 6),
                                       utc_ms(2024, 1, 10),  utc_ms(2025, 6, 17)};
  std::uniform_int_distribution<size_t> pick_start(0, starts.size() - 1);
  std::uniform_int_distribution<int64_t> shift_hours(0, 48);
  std::uniform_int_distribution<int> symbol_count(1, 3), trade_count(1, 5), percent(0, 99);
  std::uniform_int_distribution<size_t> pick_instrument(0, std::size(instruments) - 1);
  constexpr int64_t window_hours = 6 * 24;
  int both_ran = 0, agreed_below = 0, full = 0;
  for (int round = 0; round < 36; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    // Rounds of three shapes: a complete cache; whole days removed, whole-hour trades (both paths must
    // give the same figure); hours removed from the ticks and days from the M1 files.
    const int shape = round % 3;
    const int64_t start_h = starts[pick_start(rng)] / hour_ms + shift_hours(rng);
    TempFolder cache;
    std::map<std::string, SymbolCache> caches;
    std::vector<std::string> names;
    const int n_symbols = symbol_count(rng);
    bool stocks = false;
    for (int s = 0; s < n_symbols; ++s) {
      const Instrument& inst = instruments[pick_instrument(rng)];
      if (caches.count(inst.feed)) continue;
      names.push_back(inst.feed);
      stocks = stocks || inst.group == Group::stocks;
      std::set<int64_t> removed_hours, removed_days;
      for (int64_t d = start_h / 24; shape != 0 && d <= (start_h + window_hours) / 24; ++d)
        if (percent(rng) < 20) removed_days.insert(d);
      for (int64_t h = start_h; shape == 2 && h < start_h + window_hours; ++h)
        if (percent(rng) < 10) removed_hours.insert(h);
      // The M1 files lose only the days; the tick files the hours as well.
      caches[inst.feed] = write_symbol(cache.path(), inst.feed, start_h - 48, start_h + window_hours,
                                       removed_hours, removed_days, rng);
      if (shape == 2)
        for (auto& [h, kind] : caches[inst.feed].hours)
          if (removed_hours.count(h) && kind != Hour::unreadable) kind = Hour::absent;
    }
    std::uniform_int_distribution<size_t> pick_symbol(0, names.size() - 1);
    std::uniform_int_distribution<int64_t> at_hour(start_h, start_h + window_hours - 1);
    std::uniform_int_distribution<int64_t> ms_in_hour(0, hour_ms - 1);
    std::uniform_int_distribution<int64_t> length_hours(-1, 72);
    std::vector<TradeIn> trades;
    const int n_trades = trade_count(rng);
    for (int i = 0; i < n_trades; ++i) {
      int64_t open = at_hour(rng) * hour_ms, close = open + length_hours(rng) * hour_ms;
      if (shape == 2) open += ms_in_hour(rng), close += ms_in_hour(rng);
      close = std::min(close, (start_h + window_hours) * hour_ms);
      trades.push_back(trade(names[pick_symbol(rng)], i % 2 ? 1 : -1, 1, open, 1.1, close, 1.15, 5));
    }

    const Own hours = own_hours(trades, caches), minutes = own_minutes(trades, caches);
    auto ticks = from_ticks(cache.path(), trades);
    auto m1 = from_m1(cache.path(), trades);
    // Without a price at or before a symbol's trades, or a bar in its range, the paths refuse;
    // trades that all close before they open leave nothing to value.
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
      EXPECT_EQ(e.quality_pct, own_pct(own));
      if (shape == 0) {
        EXPECT_EQ(e.quality_pct, 100);
      }
    }
    if (!ticks.ok() || !m1.ok()) continue;
    ++both_ran;
    full += shape == 0 ? 1 : 0;
    // A stock's first hour trades from 9:30: its minutes and hours give different fractions.
    if (shape == 2 || stocks) continue;
    EXPECT_EQ(ticks.value().quality_pct, m1.value().quality_pct);
    agreed_below += ticks.value().quality_pct < 100 ? 1 : 0;
  }
  EXPECT_GE(both_ran, 24);
  EXPECT_GE(full, 8);
  EXPECT_GE(agreed_below, 4);
}

// A position with no tick inside it is valued from the last price before it while the market stays
// open from that price to its open; across a closed market it is worth its open value. Only a cache
// with no price at or before it refuses.
TEST(TickRecon, APositionWithoutATickInsideItIsValuedFromThePriceBefore) {
  const int64_t friday_21 = utc_ms(2024, 1, 12, 21);
  struct Case {
    const char* name;
    int64_t open_ms, close_ms;
    bool friday_cached;
    double open_equity;
    const char* error;
  } cases[] = {
      {"a 2 s scalp between two ticks", friday_21 + 20'000, friday_21 + 22'000, true, 20'000, nullptr},
      {"wholly before Sunday's open, across Friday's close", utc_ms(2024, 1, 13, 10), utc_ms(2024, 1, 14, 20),
       true, 10'000, nullptr},
      {"no price at or before it", utc_ms(2024, 1, 13, 10), utc_ms(2024, 1, 14, 20), false, 0,
       "no ticks in cache for EURUSD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder cache;
    if (c.friday_cached)
      testing::write_ticks(cache.path(), "EURUSD", friday_21 / 1000, {{10'000, 1.2}, {40'000, 1.3}});
    for (int64_t h = hour_of(utc_ms(2024, 1, 12, 22)); h < hour_of(utc_ms(2024, 1, 14, 22)); ++h)
      testing::write_ticks(cache.path(), "EURUSD", h * 3600, {});
    // A buy of one lot at 1.1 worth 100,000 a unit of price.
    const std::vector<TradeIn> trades = {trade("EURUSD", 1, 1, c.open_ms, 1.1, c.close_ms, 1.15, 5000)};
    auto r = duka_reconstruct_ticks(10'000, cache.path(), trades);
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    const auto& points = r.value().points;
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points[points.size() - 2][0], static_cast<double>(c.open_ms));
    EXPECT_EQ(points[points.size() - 2][1], c.open_equity);
    EXPECT_EQ(points.back()[1], 15'000);
    EXPECT_EQ(r.value().quality_pct, 100);
  }
}

}  // namespace
}  // namespace lrv::history
