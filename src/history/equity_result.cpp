#include "history/equity_result.h"

#include <cmath>

namespace lrv::history {

double round_cents(double x) { return std::round(x * 100.0) / 100.0; }

void Drawdown::add(double equity, double low) {
  peak = max_of(peak, equity);
  double fall = peak - low;
  max_dd = max_of(max_dd, fall);
  double pct = peak > 0 ? fall / peak * 100.0 : 0.0;
  max_dd_pct = max_of(max_dd_pct, pct);
  min_low = min_of(min_low, low);
}

EquityBuckets::EquityBuckets(size_t n) : size(n / 6000 == 0 ? 1 : n / 6000) { out.reserve(n / size + 1); }

void EquityBuckets::add(const EquityPoint& point) {
  low = filled == 0 ? point.low : min_of(low, point.low);
  last = point;
  if (++filled == size) {
    out.push_back({static_cast<double>(last.t_ms), round_cents(last.equity), round_cents(low)});
    filled = 0;
  }
}

std::vector<std::array<double, 3>> EquityBuckets::finish() {
  if (filled > 0) {
    out.push_back({static_cast<double>(last.t_ms), round_cents(last.equity), round_cents(low)});
    filled = 0;
  }
  return std::move(out);
}

std::vector<std::array<double, 3>> downsample_equity(const std::vector<EquityPoint>& points) {
  EquityBuckets buckets(points.size());
  for (const EquityPoint& p : points) buckets.add(p);
  return buckets.finish();
}

AnswerJson to_answer(const EquityResult& r) {
  return answer_record("points", r.points, "bars", r.bars, "max_eq_dd", r.max_eq_dd, "max_eq_dd_pct",
                       r.max_eq_dd_pct, "min_equity", r.min_equity, "quality_pct", r.quality_pct,
                       "bars_covered", r.bars_covered, "bars_expected", r.bars_expected);
}

}  // namespace lrv::history
