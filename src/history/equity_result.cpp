#include "history/equity_result.h"

#include <cmath>

namespace lrv::history {

double round_cents(double x) { return std::round(x * 100.0) / 100.0; }

EquityBuckets::EquityBuckets(size_t n) : size(n / 6000 == 0 ? 1 : n / 6000) { out.reserve(n / size + 1); }

void EquityBuckets::close_bucket() {
  out.push_back({static_cast<double>(last.t_ms), round_cents(last.equity), round_cents(low)});
  filled = 0;
}

std::vector<std::array<double, 3>> EquityBuckets::finish() {
  if (filled > 0) close_bucket();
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
