#include "history/recon_ticks.h"

#include <algorithm>
#include <cmath>

#include "duka/feed_settings.h"
#include "duka/queue_ops.h"
#include "duka/symbol_check.h"
#include "history/tick_cursor.h"
#include "lib/recon_cancel.h"

namespace lrv::history {

namespace {

constexpr uint64_t cancel_every = 1'048'576;

}  // namespace

std::vector<SymbolRange> symbol_tick_ranges(size_t symbol_count, const std::vector<ReconTrade>& trades) {
  std::vector<SymbolRange> ranges(symbol_count, SymbolRange{INT64_MAX, INT64_MIN});
  for (const ReconTrade& t : trades) {
    ranges[t.symbol].from_ms = std::min(ranges[t.symbol].from_ms, t.open_ms);
    ranges[t.symbol].to_ms = std::max(ranges[t.symbol].to_ms, t.close_ms);
  }
  return ranges;
}

Result<std::vector<std::vector<TickPoint>>> load_symbol_ticks(const std::filesystem::path& cache,
                                                              const std::vector<std::string>& symbols,
                                                              const std::vector<SymbolRange>& ranges,
                                                              const std::atomic<bool>* cancel) {
  for (const std::string& symbol : symbols) {
    if (auto bad = duka::check_feed_symbol(symbol)) return Error{*bad};
  }
  // The feed has nothing before 2003 or after tomorrow: the walk over the hours stays within that.
  const int64_t first_ms = duka::feed_history_start_unix * 1000;
  const int64_t last_ms = duka::feed_history_end_unix(duka::system_now_unix()) * 1000 + 999;
  std::vector<std::vector<TickPoint>> ticks(symbols.size());
  for (size_t s = 0; s < symbols.size(); ++s) {
    if (ranges[s].to_ms < ranges[s].from_ms) continue;
    const int64_t from_ms = std::max(ranges[s].from_ms, first_ms);
    const int64_t to_ms = std::min(ranges[s].to_ms, last_ms);
    if (from_ms <= to_ms) ticks[s] = load_cached_ticks(cache, symbols[s], from_ms, to_ms, cancel);
    if (cancel && cancel->load()) return Error{"cancelled"};
    if (ticks[s].empty()) return Error{"no ticks in cache for " + symbols[s]};
  }
  return ticks;
}

Result<EquityResult> walk_tick_equity(double deposit, const PreparedTrades& prepared,
                                      const std::vector<std::vector<TickPoint>>& ticks,
                                      const std::atomic<bool>& cancel) {
  const std::vector<ReconTrade>& trades = prepared.trades;
  TickCursors cursors(ticks);
  EquityBuckets buckets(distinct_tick_times(ticks));
  Drawdown dd;
  std::vector<uint32_t> open;
  uint64_t steps = 0;
  size_t next = 0;
  double closed = 0;

  for (;;) {
    if (steps % cancel_every == 0 && cancel.load()) return Error{"cancelled"};
    int64_t t;
    if (!cursors.next_time(t)) break;
    cursors.take(t);
    ++steps;
    advance_open_trades(trades, t, next, open, closed);
    double floating = 0;
    for (uint32_t i : open) {
      const ReconTrade& tr = trades[i];
      if (!cursors.has_price[tr.symbol]) continue;
      double span = static_cast<double>(std::max<int64_t>(tr.close_ms - tr.open_ms, 1));
      double age = std::clamp(static_cast<double>(t - tr.open_ms) / span, 0.0, 1.0);
      floating += (cursors.price[tr.symbol] - tr.open_price) * tr.point_value + age * tr.residual;
    }
    double equity = deposit + closed + floating;
    dd.add(equity, equity);
    buckets.add({t, equity, equity});
  }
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
  auto ticks = load_symbol_ticks(cache, prepared.symbols,
                                 symbol_tick_ranges(prepared.symbols.size(), prepared.trades), &recon_cancel);
  if (!ticks.ok()) return Error{ticks.error()};
  return walk_tick_equity(deposit, prepared, ticks.value(), recon_cancel);
}

}  // namespace lrv::history
