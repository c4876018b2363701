// The walks over cached ticks, which read hour file by hour file, against a reference that loads every
// tick of the range first, sorts it, walks the lists valuing every open trade at every step, and
// counts the trades' open-market hours whose file holds a tick, on generated caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <system_error>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/calendar.h"
#include "duka/calendar/slots.h"
#include "history/component_series.h"
#include "history/recon_ticks.h"
#include "history_fixtures.h"
#include "lib/recon_cancel.h"

namespace lrv::history {
namespace {

using testing::TempFolder;
using testing::trade;

constexpr int64_t start_s = 1'700'000'000 / 3600 * 3600;
constexpr int64_t hour_ms = 3'600'000;

// The reference: every tick of the range in one sorted list per symbol.
std::vector<TickPoint> load_all(const std::filesystem::path& cache, const std::string& symbol,
                                SymbolRange r) {
  std::vector<TickPoint> ticks;
  if (r.to_ms < r.from_ms) return ticks;
  for (int64_t h = duka::floor_div(duka::floor_div(r.from_ms, 1000), 3600) * 3600;
       h <= duka::floor_div(r.to_ms, 1000); h += 3600) {
    duka::HourSlot s = duka::hour_slot_at(h);
    auto path = duka::tick_file_path(cache, symbol, s.year, s.month, s.day, s.hour);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    auto file = duka::read_tick_file(path);
    if (!file) continue;
    for (const duka::Tick& tick : *file.value) {
      int64_t t = h * 1000 + tick.ms;
      if (t >= r.from_ms && t <= r.to_ms) ticks.push_back({t, tick.bid});
    }
  }
  std::stable_sort(ticks.begin(), ticks.end(), [](auto& a, auto& b) { return a.t_ms < b.t_ms; });
  return ticks;
}

struct Lists {
  std::vector<std::vector<TickPoint>> ticks;
  std::vector<size_t> at;
  std::vector<double> price;
  std::vector<int64_t> price_t;  // the time of the tick that gave the price
  std::vector<char> has_price;

  // A position counts its symbol's price when that tick lies at or after its open, or when none of
  // its own ticks falls inside it and the market stays open from that tick to its open.
  bool priced(const ReconTrade& tr) const {
    if (!has_price[tr.symbol]) return false;
    if (price_t[tr.symbol] >= tr.open_ms) return true;
    const std::vector<TickPoint>& own = ticks[tr.symbol];
    const auto inside = std::lower_bound(own.begin(), own.end(), tr.open_ms,
                                         [](const TickPoint& p, int64_t t) { return p.t_ms < t; });
    if (inside != own.end() && inside->t_ms < tr.close_ms) return false;
    return open_all_along(price_t[tr.symbol], tr.open_ms);
  }

  // The market is open throughout [from, to): it closes and opens only on whole hours.
  static bool open_all_along(int64_t from, int64_t to) {
    if (!testing::market_open_at(from) || !testing::market_open_at(to - 1)) return false;
    for (int64_t h = duka::floor_div(from, hour_ms) + 1; h * hour_ms < to; ++h)
      if (!testing::market_open_at(h * hour_ms)) return false;
    return true;
  }

  bool next(int64_t& t) {
    bool any = false;
    for (size_t s = 0; s < ticks.size(); ++s)
      if (at[s] < ticks[s].size() && (!any || ticks[s][at[s]].t_ms < t)) t = ticks[s][at[s]].t_ms, any = true;
    if (!any) return false;
    for (size_t s = 0; s < ticks.size(); ++s)
      while (at[s] < ticks[s].size() && ticks[s][at[s]].t_ms == t)
        price_t[s] = t, price[s] = ticks[s][at[s]++].bid, has_price[s] = 1;
    return true;
  }
};

Result<Lists> load_lists(const std::filesystem::path& cache, const std::vector<std::string>& symbols,
                         const std::vector<SymbolRange>& ranges) {
  Lists lists;
  lists.at.assign(symbols.size(), 0);
  lists.price.assign(symbols.size(), 0.0);
  lists.price_t.assign(symbols.size(), 0);
  lists.has_price.assign(symbols.size(), 0);
  for (size_t s = 0; s < symbols.size(); ++s) {
    lists.ticks.push_back(load_all(cache, symbols[s], ranges[s]));
    if (ranges[s].to_ms < ranges[s].from_ms) continue;
    // The price before the range: the last tick of the week of hours before its first hour.
    const int64_t first_hour = duka::floor_div(ranges[s].from_ms, hour_ms) * hour_ms;
    const auto before = load_all(cache, symbols[s], {first_hour - 168 * hour_ms, ranges[s].from_ms - 1});
    if (!before.empty())
      lists.price[s] = before.back().bid, lists.price_t[s] = before.back().t_ms, lists.has_price[s] = 1;
    if (lists.ticks.back().empty() && before.empty()) return Error{"no ticks in cache for " + symbols[s]};
  }
  return lists;
}

Result<EquityResult> reference_equity(double deposit, const std::filesystem::path& cache,
                                      const std::vector<TradeIn>& in) {
  PreparedTrades p = prepare_trades(in);
  auto lists = load_lists(cache, p.symbols, symbol_tick_ranges(p.symbols.size(), p.trades));
  if (!lists.ok()) return Error{lists.error()};
  std::vector<EquityPoint> points;
  std::vector<uint32_t> open;
  size_t next = 0;
  double closed = 0;
  auto advance = [&](int64_t t) {
    while (next < p.trades.size() && p.trades[next].open_ms <= t) open.push_back(next++);
    std::erase_if(open, [&](uint32_t i) {
      if (p.trades[i].close_ms > t) return false;
      closed += p.trades[i].pl;
      return true;
    });
  };
  auto floating_at = [&](int64_t t) {
    double floating = 0;
    for (uint32_t i : open) {
      const ReconTrade& tr = p.trades[i];
      if (!lists.value().priced(tr)) continue;
      double age = std::clamp(static_cast<double>(t - tr.open_ms) /
                                  static_cast<double>(std::max<int64_t>(tr.close_ms - tr.open_ms, 1)),
                              0.0, 1.0);
      floating += (lists.value().price[tr.symbol] - tr.open_price) * tr.point_value + age * tr.residual;
    }
    return floating;
  };
  // Before the first tick: each open and close time, a point where the equity changes.
  int64_t first = INT64_MAX;
  for (const auto& list : lists.value().ticks)
    if (!list.empty()) first = std::min(first, list.front().t_ms);
  std::set<int64_t> early;
  for (const ReconTrade& tr : p.trades) {
    if (tr.open_ms < first) early.insert(tr.open_ms);
    if (tr.open_ms < first && tr.close_ms < first) early.insert(tr.close_ms);
  }
  for (int64_t e : early) {
    advance(e);
    const double equity = deposit + closed + floating_at(e);
    if (points.empty() || points.back().equity != equity) points.push_back({e, equity, equity});
  }
  uint64_t steps = 0;
  int64_t t = 0;
  while (lists.value().next(t)) {
    ++steps;
    advance(t);
    double equity = deposit + closed + floating_at(t);
    points.push_back({t, equity, equity});
  }
  // After the last tick: every close still to come at its time (not before the last tick's next
  // millisecond), the trades that never opened adding only their result.
  if (steps > 0) {
    std::vector<std::pair<int64_t, uint32_t>> late;
    for (uint32_t i : open) late.push_back({std::max(p.trades[i].close_ms, t + 1), i});
    for (size_t i = next; i < p.trades.size(); ++i)
      late.push_back({std::max(p.trades[i].close_ms, t + 1), static_cast<uint32_t>(i)});
    std::sort(late.begin(), late.end());
    for (size_t i = 0; i < late.size();) {
      const int64_t e = late[i].first;
      for (; i < late.size() && late[i].first == e; ++i) {
        closed += p.trades[late[i].second].pl;
        std::erase(open, late[i].second);
      }
      double equity = deposit + closed + floating_at(e);
      points.push_back({e, equity, equity});
    }
  }
  double peak = -1.7976931348623157e308, max_dd = 0, max_dd_pct = 0, min_equity = 1.7976931348623157e308;
  for (const EquityPoint& point : points) {
    peak = std::fmax(peak, point.equity);
    max_dd = std::fmax(max_dd, peak - point.equity);
    max_dd_pct = std::fmax(max_dd_pct, peak > 0 ? (peak - point.equity) / peak * 100.0 : 0.0);
    min_equity = std::fmin(min_equity, point.equity);
  }
  if (points.empty()) return Error{"no equity points produced"};
  EquityResult r;
  // Buckets of the smallest power of two points that leaves fewer than 12,000 of them: the last time
  // and equity, the lowest low.
  const size_t n = points.size();
  size_t size = 1;
  while (n >= 12'000 * size) size *= 2;
  for (size_t first = 0; first < n; first += size) {
    const size_t last = std::min(first + size, n) - 1;
    double low = points[first].low;
    for (size_t i = first; i <= last; ++i) low = std::fmin(low, points[i].low);
    r.points.push_back(
        {static_cast<double>(points[last].t_ms), round_cents(points[last].equity), round_cents(low)});
  }
  r.bars = steps;
  r.max_eq_dd = round_cents(max_dd);
  r.max_eq_dd_pct = round_cents(max_dd_pct);
  r.min_equity = round_cents(min_equity);
  // The hours the trades of each symbol touch ([open, close)): those whose file holds a tick, and
  // those without a readable file while the market is open.
  for (size_t s = 0; s < p.symbols.size(); ++s) {
    std::set<int64_t> hours;
    for (const ReconTrade& tr : p.trades)
      if (tr.symbol == s)
        for (int64_t h = duka::floor_div(tr.open_ms, hour_ms);
             tr.open_ms < tr.close_ms && h * hour_ms < tr.close_ms; ++h)
          hours.insert(h);
    for (int64_t h : hours) {
      duka::HourSlot slot = duka::hour_slot_at(h * 3600);
      auto file = duka::read_tick_file(
          duka::tick_file_path(cache, p.symbols[s], slot.year, slot.month, slot.day, slot.hour));
      const bool open = testing::market_open_at(h * hour_ms);
      if (file && !file.value->empty()) ++r.bars_covered, ++r.bars_expected;
      if (!file && open) ++r.bars_expected;
    }
  }
  r.quality_pct = r.bars_expected < 1
                      ? 100.0
                      : round_cents(std::min(100.0, static_cast<double>(r.bars_covered) /
                                                        static_cast<double>(r.bars_expected) * 100.0));
  return r;
}

Result<ComponentSeries> reference_components(const std::filesystem::path& cache,
                                             const std::vector<std::vector<TradeIn>>& components) {
  auto prepared = prepare_components(components);
  if (!prepared.ok()) return Error{prepared.error()};
  const PreparedComponents& p = prepared.value();
  std::vector<ReconTrade> trades;
  for (const ComponentRecord& r : p.records) trades.push_back(r.trade);
  auto lists = load_lists(cache, p.symbols, symbol_tick_ranges(p.symbols.size(), trades));
  if (!lists.ok()) return Error{lists.error()};
  const size_t n_c = p.component_count;
  std::vector<double> closed(n_c, 0.0), floating(n_c, 0.0);
  std::vector<int64_t> axis;
  std::vector<std::vector<double>> series(n_c);
  std::vector<uint32_t> open;
  size_t next = 0;
  uint64_t bars = 0;
  int64_t t = 0;
  while (lists.value().next(t)) {
    ++bars;
    while (next < p.records.size() && p.records[next].trade.open_ms <= t) open.push_back(next++);
    std::erase_if(open, [&](uint32_t i) {
      if (p.records[i].trade.close_ms > t) return false;
      closed[p.records[i].component] += p.records[i].trade.pl;
      return true;
    });
    if (!open.empty()) {
      std::fill(floating.begin(), floating.end(), 0.0);
      for (uint32_t i : open) {
        const ReconTrade& tr = p.records[i].trade;
        double age = std::clamp(static_cast<double>(t - tr.open_ms) /
                                    static_cast<double>(std::max<int64_t>(tr.close_ms - tr.open_ms, 1)),
                                0.0, 1.0);
        double move = lists.value().priced(tr)
                          ? tr.point_value * (lists.value().price[tr.symbol] - tr.open_price)
                          : 0.0;
        floating[p.records[i].component] += age * tr.residual + move;
      }
      axis.push_back(t);
      for (size_t c = 0; c < n_c; ++c) series[c].push_back(closed[c] + floating[c]);
      continue;
    }
    bool changed = axis.empty();
    for (size_t c = 0; !changed && c < n_c; ++c) changed = !(series[c].back() == closed[c]);
    if (!changed) continue;
    axis.push_back(t);
    for (size_t c = 0; c < n_c; ++c) series[c].push_back(closed[c]);
  }
  if (axis.empty()) return Error{"no overlapping ticks between cache and trades"};
  ComponentSeries out;
  out.bars = bars;
  out.series.resize(n_c);
  // Every step-th time, the step the smallest power of two that keeps fewer than 80,000.
  const size_t n = axis.size();
  size_t step = 1;
  while ((n + step - 1) / step >= 80'000) step *= 2;
  size_t last = 0;
  for (size_t i = 0; i < n; i += step) {
    last = i;
    out.t_ms.push_back(axis[i]);
    for (size_t c = 0; c < n_c; ++c) out.series[c].push_back(round_cents(series[c][i]));
  }
  if (axis[last] != axis[n - 1]) {
    out.t_ms.push_back(axis[n - 1]);
    for (size_t c = 0; c < n_c; ++c) out.series[c].push_back(round_cents(series[c][n - 1]));
  }
  return out;
}

// A cache of random walks: hours missing, empty or unreadable, repeated milliseconds, times shared
// between symbols (milliseconds on a coarse grid), files out of order and ticks past their hour.
struct Shape {
  const char* name;
  std::vector<std::string> symbols;
  int hours;
  int ticks_per_hour;
  int trades;
  int components;
  bool one_after_another = false;
};

void write_cache(const std::filesystem::path& cache, const Shape& shape, std::mt19937_64& rng) {
  std::uniform_int_distribution<int> kind(0, 19);
  std::uniform_int_distribution<uint32_t> grid(0, 3599);
  std::normal_distribution<double> move(0, 0.0004);
  for (const std::string& symbol : shape.symbols) {
    double bid = 1.0;
    for (int h = 0; h < shape.hours; ++h) {
      const int k = kind(rng);
      if (k == 0) continue;  // missing
      const int64_t hour_start = start_s + h * 3600;
      if (k == 1) {
        duka::HourSlot s = duka::hour_slot_at(hour_start);
        testing::write_text(duka::tick_file_path(cache, symbol, s.year, s.month, s.day, s.hour), "xyz");
        continue;
      }
      std::vector<std::pair<uint32_t, double>> ticks;
      const int count = k == 2 ? 0 : shape.ticks_per_hour;
      for (int i = 0; i < count; ++i)
        ticks.push_back({grid(rng) * 1000 + (i % 3 == 0 ? 0u : grid(rng) % 1000), 0});
      std::sort(ticks.begin(), ticks.end());
      if (k == 3 && !ticks.empty()) std::swap(ticks.front(), ticks.back());
      if (k == 4) ticks.push_back({static_cast<uint32_t>(hour_ms + grid(rng) * 1000), 0});
      for (auto& tick : ticks) tick.second = bid += move(rng);
      testing::write_ticks(cache, symbol, hour_start, ticks);
    }
  }
}

std::vector<TradeIn> make_trades(const Shape& shape, std::mt19937_64& rng) {
  const int64_t begin = start_s * 1000, span = shape.hours * hour_ms;
  std::uniform_int_distribution<int64_t> at(begin - hour_ms, begin + span + hour_ms);
  std::uniform_int_distribution<int> length_kind(0, 3);
  std::uniform_int_distribution<size_t> symbol(0, shape.symbols.size() - 1);
  std::uniform_real_distribution<double> price(0.98, 1.02);
  std::vector<TradeIn> trades;
  for (int i = 0; i < shape.trades; ++i) {
    int64_t open = at(rng), length = 0;
    if (shape.one_after_another) {
      // Each alone, so that the one ending flat leaves nothing open after it.
      open = begin + i * span / shape.trades + at(rng) % hour_ms;
      length = span / shape.trades * 3 / 4;
    } else {
      // Within a few seconds (often between two ticks), within an hour, over many hours, or backwards.
      const int k = length_kind(rng);
      length = k == 0 ? at(rng) % 5000 : k == 1 ? at(rng) % hour_ms : k == 2 ? at(rng) % (span / 2) : -1000;
    }
    const double p = price(rng);
    // Every fourth trade ends flat: its close leaves the closed sums as they were.
    const double pl = i % 4 == 0 ? 0.0 : (price(rng) - p) * 1e5 * (i % 5 ? 1 : -1);
    trades.push_back(trade(shape.symbols[symbol(rng)], i % 3 ? 1 : -1, 0.1 * (1 + i % 7), open, p,
                           open + length, price(rng), pl));
  }
  return trades;
}

void expect_same(const Result<EquityResult>& got, const Result<EquityResult>& want) {
  ASSERT_EQ(got.ok(), want.ok()) << (got.ok() ? want.error() : got.error());
  if (!got.ok()) {
    EXPECT_EQ(got.error(), want.error());
    return;
  }
  const EquityResult &a = got.value(), &b = want.value();
  EXPECT_EQ(a.points, b.points);
  EXPECT_EQ(a.bars, b.bars);
  EXPECT_EQ(a.max_eq_dd, b.max_eq_dd);
  EXPECT_EQ(a.max_eq_dd_pct, b.max_eq_dd_pct);
  EXPECT_EQ(a.min_equity, b.min_equity);
  EXPECT_EQ(a.quality_pct, b.quality_pct);
  EXPECT_EQ(a.bars_covered, b.bars_covered);
  EXPECT_EQ(a.bars_expected, b.bars_expected);
}

void expect_same(const Result<ComponentSeries>& got, const Result<ComponentSeries>& want) {
  ASSERT_EQ(got.ok(), want.ok()) << (got.ok() ? want.error() : got.error());
  if (!got.ok()) {
    EXPECT_EQ(got.error(), want.error());
    return;
  }
  EXPECT_EQ(got.value().t_ms, want.value().t_ms);
  EXPECT_EQ(got.value().series, want.value().series);
  EXPECT_EQ(got.value().bars, want.value().bars);
}

TEST(StreamingWalk, GivesTheResultsOfTheWalkOverLoadedLists) {
  const Shape shapes[] = {
      {"one symbol, points one to one", {"AAA"}, 6, 300, 12, 2},
      {"three symbols, buckets of several points", {"AAA", "BBB", "CCC"}, 48, 500, 80, 3},
      {"components sampled every few points", {"AAA", "BBB"}, 100, 900, 40, 4},
      {"trades one after another, sampled", {"AAA"}, 60, 2500, 16, 2, true},
  };
  std::mt19937_64 rng(7);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    TempFolder cache;
    write_cache(cache.path(), shape, rng);
    for (int round = 0; round < 3; ++round) {
      std::vector<TradeIn> trades = make_trades(shape, rng);
      expect_same(duka_reconstruct_ticks(10'000, cache.path(), trades),
                  reference_equity(10'000, cache.path(), trades));
      std::vector<std::vector<TradeIn>> components(shape.components);
      for (size_t i = 0; i < trades.size(); ++i) components[i % components.size()].push_back(trades[i]);
      components.push_back({});
      expect_same(duka_reconstruct_components_ticks(cache.path(), components),
                  reference_components(cache.path(), components));
    }
  }
}

}  // namespace
}  // namespace lrv::history
