#include "history/equity_result.h"

#include <cmath>

namespace lrv::history {

double round_cents(double x) { return std::round(x * 100.0) / 100.0; }

AnswerJson to_answer(const EquityResult& r) {
  return answer_record("points", r.points, "bars", r.bars, "max_eq_dd", r.max_eq_dd, "max_eq_dd_pct",
                       r.max_eq_dd_pct, "min_equity", r.min_equity, "quality_pct", r.quality_pct,
                       "bars_covered", r.bars_covered, "bars_expected", r.bars_expected, "bars_unconfirmed",
                       r.bars_unconfirmed);
}

}  // namespace lrv::history
