#include "history/recon_ticks.h"

#include <algorithm>
#include <cmath>

#include "duka/symbol_check.h"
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
  for (size_t s = 0; s < symbols.size(); ++s) {
    if (ranges[s].to_ms >= ranges[s].from_ms && !walked.has_price[s])
      return "no ticks in cache for " + symbols[s];
  }
  return std::nullopt;
}

Result<EquityResult> walk_tick_equity(double deposit, const PreparedTrades& prepared,
                                      const std::filesystem::path& cache, const std::atomic<bool>& cancel) {
  const std::vector<ReconTrade>& trades = prepared.trades;
  const std::vector<SymbolRange> ranges = symbol_tick_ranges(prepared.symbols.size(), trades);
  const auto no_step_before = [](int64_t) {};
  uint64_t count = 0;
  {
    TickMerge counting(cache, prepared.symbols, ranges, &cancel);
    if (!counting.walk(no_step_before, [&count](int64_t) { ++count; })) return Error{"cancelled"};
    if (auto missing = missing_ticks(prepared.symbols, ranges, counting)) return Error{*missing};
  }
  if (count == 0) return Error{"no equity points produced"};

  TickMerge ticks(cache, prepared.symbols, ranges, &cancel);
  EquityBuckets buckets(count);
  Drawdown dd;
  OpenTrades open;
  uint64_t steps = 0;
  double closed = 0;
  const bool walked = ticks.walk(no_step_before, [&](int64_t t) {
    ++steps;
    open.advance(trades, t, closed);
    double floating = 0;
    for (uint32_t i : open.open) {
      const ReconTrade& tr = trades[i];
      if (!ticks.has_price[tr.symbol]) continue;
      floating += (ticks.price[tr.symbol] - tr.open_price) * tr.point_value + trade_age(t, tr) * tr.residual;
    }
    double equity = deposit + closed + floating;
    dd.add(equity, equity);
    buckets.add({t, equity, equity});
  });
  if (!walked) return Error{"cancelled"};
  if (steps == 0) return Error{"no equity points produced"};

  EquityResult result;
  result.points = buckets.finish();
  result.bars = steps;
  result.max_eq_dd = round_cents(dd.max_dd);
  result.max_eq_dd_pct = round_cents(dd.max_dd_pct);
  result.min_equity = round_cents(dd.min_low);
  result.quality_pct = 100.0;
  result.bars_covered = static_cast<int64_t>(steps);
  result.bars_expected = static_cast<int64_t>(steps);
  return result;
}

Result<EquityResult> duka_reconstruct_ticks(double deposit, const std::filesystem::path& cache,
                                            std::span<const TradeIn> trades) {
  if (trades.empty()) return Error{"no trades"};
  recon_cancel.exchange(false);
  PreparedTrades prepared = prepare_trades(trades);
  if (auto bad = check_feed_symbols(prepared.symbols)) return Error{*bad};
  return walk_tick_equity(deposit, prepared, cache, recon_cancel);
}

}  // namespace lrv::history
