#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/answer_json.h"

namespace lrv::history {

// One point of a walk: the equity at a time and the worst equity within it.
struct EquityPoint {
  int64_t t_ms = 0;
  double equity = 0;
  double low = 0;
};

struct EquityResult {
  std::vector<std::array<double, 3>> points;  // [t_ms, equity, low]
  uint64_t bars = 0;
  double max_eq_dd = 0;
  double max_eq_dd_pct = 0;
  double min_equity = 0;
  double quality_pct = 0;
  int64_t bars_covered = 0;
  int64_t bars_expected = 0;
  // Slots (hours or minutes, as the counts above) the feed answered empty without the download
  // confirming it: neither expected nor without trading.
  int64_t bars_unconfirmed = 0;
};

// The larger and the smaller of two values, passing over one that is not a number (as fmax and
// fmin, but inline in the walks).
inline double max_of(double a, double b) { return a != a ? b : (b > a ? b : a); }
inline double min_of(double a, double b) { return a != a ? b : (b < a ? b : a); }

// x * 100 rounded half away from zero, divided by 100.
double round_cents(double x);

// Running peak, deepest fall to a low (money and percent of the peak) and lowest low, in point order.
struct Drawdown {
  double peak = -1.7976931348623157e308;
  double max_dd = 0;
  double max_dd_pct = 0;
  double min_low = 1.7976931348623157e308;

  void add(double equity, double low) {
    if (equity > peak) {
      peak = equity;
      new_bound();
    }
    const double fall = peak - low;
    if (fall > max_dd) max_dd = fall;
    // The percentage needs a division; a fall clearly too small for a new deepest one (the margin
    // covers the rounding of both sides) is passed over without it. A fall that is not a number
    // changes nothing.
    if (fall >= pct_from) {
      const double pct = peak > 0 ? fall / peak * 100.0 : 0.0;
      if (pct > max_dd_pct) {
        max_dd_pct = pct;
        new_bound();
      }
    }
    if (low < min_low) min_low = low;
  }

 private:
  // The least fall whose percentage may be deeper than max_dd_pct, remade when the peak or the
  // percentage changes.
  void new_bound() {
    const double bound = max_dd_pct * peak * 0.999999;
    pct_from = bound <= 1.7976931348623157e308 ? bound / 100.0 : -1.7976931348623157e308;
  }
  double pct_from = 0;
};

// The answer object, keys in their declared order.
AnswerJson to_answer(const EquityResult& result);

}  // namespace lrv::history
