#include "history/recon_ticks.h"

#include <algorithm>
#include <cmath>

#include "duka/symbol_check.h"
#include "history/cached_ticks.h"
#include "history/curve_buckets.h"
#include "history/hour_coverage.h"
#include "history/late_closes.h"
#include "history/open_sums.h"
#include "lib/recon_cancel.h"

namespace lrv::history {

std::vector<SymbolRange> symbol_tick_ranges(size_t symbol_count, const std::vector<ReconTrade>& trades) {
  std::vector<SymbolRange> ranges(symbol_count, SymbolRange{INT64_MAX, INT64_MIN});
  for (const ReconTrade& t : trades) {
    ranges[t.symbol].from_ms = std::min(ranges[t.symbol].from_ms, t.open_ms);
    ranges[t.symbol].to_ms = std::max(ranges[t.symbol].to_ms, t.close_ms);
  }
  return ranges;
}

std::optional<std::string> check_feed_symbols(const std::vector<std::string>& symbols) {
  for (const std::string& symbol : symbols) {
    if (auto bad = duka::check_feed_symbol(symbol)) return bad;
  }
  return std::nullopt;
}

std::optional<std::string> missing_ticks(const std::vector<std::string>& symbols,
                                         const std::vector<SymbolRange>& ranges, const TickMerge& walked) {
  std::vector<char> missing(symbols.size());
  for (size_t s = 0; s < symbols.size(); ++s)
    missing[s] = ranges[s].to_ms >= ranges[s].from_ms && !walked.has_price[s];
  return no_ticks_text(symbols, missing);
}

std::optional<std::string> no_ticks_text(const std::vector<std::string>& symbols,
                                         const std::vector<char>& missing) {
  return naming_text("no ticks in cache for ", symbols, missing);
}

std::optional<std::string> uncached_symbols(const std::filesystem::path& cache,
                                            const std::vector<std::string>& symbols,
                                            const std::vector<SymbolRange>& ranges) {
  std::vector<char> missing(symbols.size());
  for (size_t s = 0; s < symbols.size(); ++s)
    missing[s] =
        ranges[s].to_ms >= ranges[s].from_ms &&
        !range_has_cache(
            cache, HistoryRange{symbols[s], ranges[s].from_ms - price_look_back_ms, ranges[s].to_ms}, true);
  return no_ticks_text(symbols, missing);
}

namespace {

// The open sums, and of the symbols with priced open trades the list and their sums of accrued -
// opened and of rate; the waiting trades add nothing, not even their accrued residual.
struct TickSums : OpenSums {
  std::vector<uint32_t> priced_symbols;
  double fixed = 0;
  double priced_rate = 0;

  using OpenSums::OpenSums;

  void remake(const std::vector<ReconTrade>& all, const std::vector<uint32_t>& open, int64_t t,
              const PriceTimes& at) {
    OpenSums::remake(all, open, t, at);
    priced_symbols.clear();
    fixed = 0;
    priced_rate = 0;
    for (uint32_t s : active) {
      if (priced[s] == 0) continue;
      priced_symbols.push_back(s);
      fixed += accrued[s] - opened[s];
      priced_rate += rate[s];
    }
  }

  // The floating value at t of the priced open trades.
  double floating(int64_t t, const std::vector<double>& price) const {
    double sum = fixed + static_cast<double>(t - since) * priced_rate;
    for (uint32_t s : priced_symbols) sum += price[s] * units[s];
    return sum;
  }
};

// The walk's state: the trades opened and closed by the latest time valued, and the points so far.
struct TickWalk {
  double deposit;
  const std::vector<ReconTrade>& trades;
  const TickMerge& ticks;
  TickSums sums;
  OpenTrades open;
  double closed = 0;
  int64_t next_change = INT64_MIN;  // the earliest time at which a trade opens or closes
  CurveBuckets points;
  Drawdown dd;
  PriceTimes run_at;  // the price times of a walk of one symbol, at its step

  TickWalk(double deposit, const std::vector<ReconTrade>& trades, const TickMerge& ticks, size_t symbols)
      : deposit(deposit), trades(trades), ticks(ticks), sums(symbols), run_at(symbols) {}

  void add(int64_t t, double equity) {
    dd.add(equity, equity);
    points.add(t, equity, equity);
  }

  // The equity at t with the trades opened and closed by t, the prices as they stand.
  double value(int64_t t) {
    if (t >= next_change || sums.first_waiting <= t) advance(t, ticks.at);
    return deposit + closed + sums.floating(t, ticks.price);
  }

  [[gnu::noinline]] void advance(int64_t t, const PriceTimes& at) {
    next_change = advance_open(trades, open, sums, t, closed, at);
  }

  // Before the first tick: a point wherever an open or close changes the equity, which no price
  // from a position's open on moves yet.
  void carry_before(int64_t first_t) {
    for (int64_t t : events_before(trades, first_t)) {
      const double equity = value(t);
      if (points.points() == 0 || !(last_equity == equity)) add(t, equity);
      last_equity = equity;
    }
  }

  // After the last tick: a point at each close still to come, the trades that opened in the walk
  // valued at their symbols' last prices and the others counted only when they close.
  void carry_after(int64_t last_t) {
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
      if (open_changed) sums.remake(trades, open.open, t, ticks.at);
      add(t, deposit + closed + sums.floating(t, ticks.price));
    }
  }

  // The steps of the one symbol with ticks over a run of them, each time at the bid of its last
  // tick, with the figures of the walk in locals between the changes of the open set.
  void run_one(std::span<const TickPoint> run, uint32_t s, uint64_t& steps) {
    if (steps == 0) carry_before(run.front().t_ms);
    Drawdown d = dd;
    struct Terms {
      double base, fixed, rate, units;
      int64_t since;
    };
    const auto terms = [&] {
      if (sums.trades[s] == 0) return Terms{deposit + closed, 0, 0, 0, 0};
      return Terms{deposit + closed, sums.accrued[s] - sums.opened[s], sums.rate[s], sums.units[s],
                   sums.since};
    };
    Terms k = terms();
    uint64_t n = 0;
    for (size_t i = 0; i < run.size(); ++i) {
      const int64_t t = run[i].t_ms;
      while (i + 1 < run.size() && run[i + 1].t_ms == t) ++i;
      if (t >= next_change || sums.first_waiting <= t) {
        run_at.price_t[s] = t;
        advance(t, run_at);
        k = terms();
      }
      double sum = k.fixed + static_cast<double>(t - k.since) * k.rate;
      sum += run[i].bid * k.units;
      const double equity = k.base + sum;
      d.add(equity, equity);
      points.add(t, equity, equity);
      ++n;
    }
    dd = d;
    steps += n;
  }

  double last_equity = 0;
};

}  // namespace

Result<EquityResult> walk_tick_equity(double deposit, const PreparedTrades& prepared,
                                      const std::filesystem::path& cache, const std::atomic<bool>& cancel,
                                      const std::vector<duka::TradingWeek>& weeks) {
  const std::vector<ReconTrade>& trades = prepared.trades;
  const std::vector<SymbolRange> ranges = symbol_tick_ranges(prepared.symbols.size(), trades);
  if (auto missing = uncached_symbols(cache, prepared.symbols, ranges)) return Error{*missing};
  TickMerge ticks(cache, prepared.symbols, ranges, &cancel, weeks);
  TickWalk walk(deposit, trades, ticks, prepared.symbols.size());
  uint64_t steps = 0;
  int64_t last_t = 0;
  const auto before = [&](int64_t t) {
    if (steps == 0) walk.carry_before(t);
  };
  const auto step = [&](int64_t t) {
    ++steps;
    walk.add(t, walk.value(t));
    last_t = t;
  };
  // One symbol alone is walked a run of ticks at a time.
  const size_t only = ticks.only();
  bool done;
  if (only < prepared.symbols.size()) {
    done = ticks.walk_runs([&](std::span<const TickPoint> run) {
      walk.run_one(run, static_cast<uint32_t>(only), steps);
      last_t = run.back().t_ms;
    });
  } else {
    done = ticks.walk(before, step);
  }
  if (!done) return Error{"cancelled"};
  if (auto missing = missing_ticks(prepared.symbols, ranges, ticks)) return Error{*missing};
  if (steps > 0) {
    walk.carry_after(last_t);
  } else {
    // No tick inside the trades: each is worth its open value until it closes.
    if (ticks.with_price == 0) return Error{"no equity points produced"};
    walk.carry_before(INT64_MAX);
  }

  std::vector<HourFiles> files;
  for (const SymbolTicks& s : ticks.symbols())
    files.push_back({walk_hours(ranges[files.size()]), s.hour_files()});
  const SlotCoverage coverage = hour_coverage(trades, files, weeks);
  EquityResult result;
  result.points = walk.points.finish();
  result.bars = steps;
  result.max_eq_dd = round_cents(walk.dd.max_dd);
  result.max_eq_dd_pct = round_cents(walk.dd.max_dd_pct);
  result.min_equity = round_cents(walk.dd.min_low);
  result.quality_pct = coverage_pct(coverage);
  result.bars_covered = coverage.covered;
  result.bars_expected = coverage.expected;
  result.bars_unconfirmed = coverage.unconfirmed;
  return result;
}

Result<EquityResult> duka_reconstruct_ticks(double deposit, const std::filesystem::path& cache,
                                            std::span<const TradeIn> trades,
                                            const std::optional<std::vector<std::string>>& every_day,
                                            const std::optional<std::vector<int64_t>>& members,
                                            const std::optional<int32_t>& gmt_offset,
                                            const std::optional<std::string>& dst) {
  const TradeScope scope = trade_scope(members, gmt_offset, dst);
  if (trades.empty()) return Error{"no trades"};
  recon_cancel.exchange(false);
  auto prepared = prepare_in_scope(trades, scope);
  if (!prepared.ok()) return Error{prepared.error()};
  const PreparedTrades& p = prepared.value();
  if (auto bad = check_feed_symbols(p.symbols)) return Error{*bad};
  return answer_in_scope(
      walk_tick_equity(deposit, p, cache, recon_cancel, symbol_weeks(p.symbols, every_day)), scope);
}

}  // namespace lrv::history
