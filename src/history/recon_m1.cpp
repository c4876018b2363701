#include "history/recon_m1.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "history/expected_bars.h"
#include "history/m1_csv_paths.h"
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

}  // namespace

Result<EquityResult> walk_m1_equity(double deposit, const PreparedTrades& prepared,
                                    std::vector<M1CsvReader>& readers, double total_pl, int64_t bars_expected,
                                    const std::atomic<bool>& cancel) {
  const size_t nsym = readers.size();
  const std::vector<ReconTrade>& trades = prepared.trades;
  std::vector<BarState> bars(nsym);
  std::vector<double> s_low(nsym), s_high(nsym), s_close(nsym);
  OpenTrades open;
  std::vector<EquityPoint> points;
  uint64_t steps = 0;
  double closed = 0;
  int64_t covered = 0;

  for (;;) {
    if (steps % cancel_every == 0 && cancel.load()) return Error{"cancelled"};
    auto earliest = earliest_bar_time(readers);
    if (!earliest) break;
    const int64_t t = *earliest;
    for (size_t s = 0; s < nsym; ++s) {
      BarState& b = bars[s];
      M1CsvReader& r = readers[s];
      if (r.current && r.current->t_ms == t) {
        b.low = r.current->low;
        b.high = r.current->high;
        b.close = r.current->close;
        b.last_close = b.close;
        parse_m1_csv(r);
      } else {
        b.low = b.high = b.close = b.last_close;
      }
    }
    ++steps;
    open.advance(trades, t, closed);

    if (!open.open.empty()) {
      std::fill(s_low.begin(), s_low.end(), 0.0);
      std::fill(s_high.begin(), s_high.end(), 0.0);
      std::fill(s_close.begin(), s_close.end(), 0.0);
      for (uint32_t i : open.open) {
        const ReconTrade& tr = trades[i];
        const BarState& b = bars[tr.symbol];
        double accrued = trade_age(t, tr) * tr.residual;
        if (!std::isnan(b.close)) {
          s_low[tr.symbol] += (b.low - tr.open_price) * tr.point_value + accrued;
          s_high[tr.symbol] += (b.high - tr.open_price) * tr.point_value + accrued;
          s_close[tr.symbol] += (b.close - tr.open_price) * tr.point_value + accrued;
        } else {
          s_low[tr.symbol] += accrued;
          s_high[tr.symbol] += accrued;
          s_close[tr.symbol] += accrued;
        }
      }
      double floating = 0;
      double worst = 0;
      for (size_t s = 0; s < nsym; ++s) {
        floating += s_close[s];
        worst += min_of(min_of(s_low[s], s_high[s]), s_close[s]);
      }
      double base = deposit + closed;
      points.push_back({t, base + floating, base + worst});
      ++covered;
    } else {
      double value = deposit + closed;
      if (points.empty() || !(points.back().equity == value)) points.push_back({t, value, value});
    }
  }

  if (points.empty()) return Error{"no overlapping bars between history and trades"};
  if (std::fabs(closed - total_pl) > 1e-6) {
    double value = deposit + total_pl;
    points.push_back({points.back().t_ms + 60'000, value, value});
  }

  Drawdown dd;
  for (const EquityPoint& p : points) dd.add(p.equity, p.low);

  EquityResult result;
  result.points = downsample_equity(points);
  result.bars = steps;
  result.max_eq_dd = round_cents(dd.max_dd);
  result.max_eq_dd_pct = round_cents(dd.max_dd_pct);
  result.min_equity = round_cents(dd.min_low);
  result.bars_covered = covered;
  result.bars_expected = bars_expected;
  result.quality_pct =
      bars_expected < 1
          ? 100.0
          : round_cents(
                std::min(static_cast<double>(covered) / static_cast<double>(bars_expected) * 100.0, 100.0));
  return result;
}

Result<EquityResult> reconstruct_equity(double deposit, std::span<const TradeIn> trades) {
  if (trades.empty()) return Error{"no trades"};
  recon_cancel.exchange(false);
  PreparedTrades prepared = prepare_trades(trades);
  double total_pl = 0;
  for (const TradeIn& t : trades) total_pl += t.pl;
  std::vector<TradeSpan> spans;
  spans.reserve(prepared.trades.size());
  for (const ReconTrade& t : prepared.trades) spans.push_back({t.open_ms, t.close_ms});
  int64_t bars_expected = expected_bar_count(std::move(spans));

  auto readers = open_m1_readers(prepared.symbols);
  if (!readers.ok()) return Error{readers.error()};
  return walk_m1_equity(deposit, prepared, readers.value(), total_pl, bars_expected, recon_cancel);
}

}  // namespace lrv::history
