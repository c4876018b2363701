#include "history/recon_m1.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "history/answered_days.h"
#include "history/curve_buckets.h"
#include "history/expected_bars.h"
#include "history/late_closes.h"
#include "history/m1_csv_paths.h"
#include "history/open_sums.h"
#include "history/recon_ticks.h"
#include "lib/recon_cancel.h"

namespace lrv::history {

namespace {

constexpr uint64_t cancel_every = 65'536;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct BarState {
  double low = nan;
  double high = nan;
  double close = nan;
  double last_close = nan;
};

constexpr int64_t minute_ms = 60'000;

// Per symbol, the minutes its own trades touch in its week, counting those with a bar.
std::vector<CoveredSlots> expected_minutes(const std::vector<ReconTrade>& trades, size_t symbols,
                                           const std::vector<duka::TradingWeek>& weeks) {
  std::vector<std::vector<TradeSpan>> spans(symbols);
  for (const ReconTrade& t : trades) spans[t.symbol].push_back({t.open_ms, t.close_ms});
  std::vector<CoveredSlots> minutes;
  minutes.reserve(symbols);
  for (size_t s = 0; s < symbols; ++s)
    minutes.emplace_back(touched_slots(spans[s], minute_ms), minute_ms,
                         weeks.empty() ? duka::TradingWeek::market : weeks[s]);
  return minutes;
}

// The walk's state: the trades opened and closed by the latest time valued, and the points so far.
struct M1Walk {
  double deposit;
  const std::vector<ReconTrade>& trades;
  std::vector<BarState> bars;
  PriceTimes at;  // per symbol, the end of the minute of its last bar and the start of its next
  OpenTrades open;
  OpenSums sums;
  int64_t next_change = INT64_MIN;  // the earliest time at which a trade opens or closes
  CurveBuckets points;
  Drawdown dd;
  double last_equity = 0;
  double closed = 0;

  M1Walk(double deposit, const std::vector<ReconTrade>& trades, size_t symbols,
         const std::vector<duka::TradingWeek>& weeks)
      : deposit(deposit), trades(trades), bars(symbols), at(symbols, weeks), sums(symbols) {}

  // Opens and closes the trades by t, and values the waiting ones whose symbol has a bar now.
  void advance(int64_t t) {
    if (t >= next_change || sums.first_waiting <= t)
      next_change = advance_open(trades, open, sums, t, closed, at);
  }

  // Values the open trades at t with the bars as they stand: a point at every time a trade is
  // open, else one where the closed result changed. A trade without a bar of its symbol from the
  // minute of its open on is worth its open price and its accrued residual.
  void value(int64_t t) {
    const double base = deposit + closed;
    if (open.open.empty()) {
      if (points.points() == 0 || !(last_equity == base)) add(t, base, base);
      return;
    }
    double floating = 0;
    double worst = 0;
    for (uint32_t s : sums.active) {
      const BarState& b = bars[s];
      const double waiting = sums.waiting_accrued_at(s, t);
      floating += waiting;
      worst += waiting;
      if (sums.priced[s] == 0) continue;
      const double units = sums.units[s], rest = sums.accrued_at(s, t) - sums.opened[s];
      const double close = b.close * units + rest;
      floating += close;
      worst += min_of(min_of(b.low * units + rest, b.high * units + rest), close);
    }
    add(t, base + floating, base + worst);
  }

  void add(int64_t t, double equity, double low) {
    dd.add(equity, low);
    points.add(t, equity, low);
    last_equity = equity;
  }

  // Before the first bar: the opens and closes at their times, without prices.
  void carry_before(int64_t first_t) {
    for (int64_t t : events_before(trades, first_t)) {
      advance(t);
      value(t);
    }
  }

  // After the last bar: each close still to come at its time, the trades that opened in the walk
  // valued at their symbols' last closes and the others counted only when they close.
  void carry_after(int64_t last_t) {
    for (BarState& b : bars) b.low = b.high = b.close = b.last_close;
    const std::vector<LateClose> closes = late_closes(trades, open, last_t);
    for (size_t i = 0; i < closes.size();) {
      const int64_t t = closes[i].t_ms;
      bool open_changed = false;
      for (; i < closes.size() && closes[i].t_ms == t; ++i) {
        closed += trades[closes[i].trade].pl;
        if (!closes[i].was_open) continue;
        std::erase(open.open, closes[i].trade);
        open_changed = true;
      }
      if (open_changed) sums.remake(trades, open.open, t, at);
      value(t);
    }
  }
};

}  // namespace

Result<EquityResult> walk_m1_equity(double deposit, const PreparedTrades& prepared,
                                    std::vector<M1CsvReader>& readers, const std::atomic<bool>& cancel,
                                    const M1Quality& quality) {
  const size_t nsym = readers.size();
  const std::vector<ReconTrade>& trades = prepared.trades;
  M1Walk walk(deposit, trades, nsym, quality.weeks);
  std::vector<CoveredSlots> minutes = expected_minutes(trades, nsym, quality.weeks);
  uint64_t steps = 0;
  int64_t last_t = 0;

  for (;;) {
    if (steps % cancel_every == 0 && cancel.load()) return Error{"cancelled"};
    auto earliest = earliest_bar_time(readers);
    if (!earliest) break;
    const int64_t t = *earliest;
    if (steps == 0) {
      for (size_t s = 0; s < nsym; ++s) walk.at.next_t[s] = next_bar_t(readers[s]);
      walk.carry_before(t);
    }
    for (size_t s = 0; s < nsym; ++s) {
      BarState& b = walk.bars[s];
      M1CsvReader& r = readers[s];
      if (r.current && r.current->t_ms == t) {
        minutes[s].add(t / minute_ms - (t % minute_ms < 0 ? 1 : 0));
        b.low = r.current->low;
        b.high = r.current->high;
        b.close = r.current->close;
        b.last_close = b.close;
        walk.at.price_t[s] = bar_price_t(t);
        parse_m1_csv(r);
        walk.at.next_t[s] = next_bar_t(r);
      } else {
        b.low = b.high = b.close = b.last_close;
      }
    }
    ++steps;
    walk.advance(t);
    walk.value(t);
    last_t = t;
  }

  if (auto overlong = overlong_line(readers)) return Error{*overlong};
  if (steps == 0 || walk.points.points() == 0) return Error{"no overlapping bars between history and trades"};
  walk.carry_after(last_t);
  SlotCoverage coverage;
  for (size_t s = 0; s < nsym; ++s) {
    const CoveredSlots& m = minutes[s];
    SlotCoverage c = m.coverage();
    if (quality.cache) {
      const FeedDays days = answered_days(*quality.cache, prepared.symbols[s], m.touched());
      c = m.coverage(days.answered, days.doubted);
    }
    coverage.covered += c.covered;
    coverage.expected += c.expected;
    coverage.unconfirmed += c.unconfirmed;
  }
  EquityResult result;
  result.points = walk.points.finish();
  result.bars = steps;
  result.max_eq_dd = round_cents(walk.dd.max_dd);
  result.max_eq_dd_pct = round_cents(walk.dd.max_dd_pct);
  result.min_equity = round_cents(walk.dd.min_low);
  result.bars_covered = coverage.covered;
  result.bars_expected = coverage.expected;
  result.bars_unconfirmed = coverage.unconfirmed;
  result.quality_pct = coverage_pct(coverage);
  return result;
}

Result<EquityResult> reconstruct_equity(double deposit, std::span<const TradeIn> trades,
                                        const std::optional<std::string>& cache,
                                        const std::optional<std::vector<std::string>>& every_day,
                                        const std::optional<std::vector<int64_t>>& members,
                                        const std::optional<int32_t>& gmt_offset,
                                        const std::optional<std::string>& dst,
                                        const std::optional<std::string>& terminal_exe) {
  const TradeScope scope = trade_scope(members, gmt_offset, dst);
  if (trades.empty()) return Error{"no trades"};
  recon_cancel.exchange(false);
  auto in_scope = prepare_in_scope(trades, scope);
  if (!in_scope.ok()) return Error{in_scope.error()};
  const PreparedTrades& prepared = in_scope.value();
  // The cache names folders by symbol: a symbol that cannot name one has no day files there.
  if (cache)
    if (auto bad = check_feed_symbols(prepared.symbols)) return Error{*bad};
  auto readers = open_m1_readers(prepared.symbols, {cache.has_value(), terminal_exe});
  if (!readers.ok()) return Error{readers.error()};
  M1Quality quality{symbol_weeks(prepared.symbols, every_day), std::nullopt};
  if (cache) quality.cache = std::filesystem::path(*cache);
  return answer_in_scope(walk_m1_equity(deposit, prepared, readers.value(), recon_cancel, quality), scope);
}

}  // namespace lrv::history
