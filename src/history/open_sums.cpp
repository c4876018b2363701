#include "history/open_sums.h"

#include <algorithm>

namespace lrv::history {

void OpenSums::remake(const std::vector<ReconTrade>& all, const std::vector<uint32_t>& open, int64_t t) {
  std::fill(trades.begin(), trades.end(), 0);
  std::fill(units.begin(), units.end(), 0.0);
  std::fill(opened.begin(), opened.end(), 0.0);
  std::fill(accrued.begin(), accrued.end(), 0.0);
  std::fill(rate.begin(), rate.end(), 0.0);
  since = t;
  for (uint32_t i : open) {
    const ReconTrade& tr = all[i];
    ++trades[tr.symbol];
    units[tr.symbol] += tr.point_value;
    opened[tr.symbol] += tr.open_price * tr.point_value;
    accrued[tr.symbol] += trade_age(t, tr) * tr.residual;
    rate[tr.symbol] += tr.residual / static_cast<double>(std::max<int64_t>(tr.close_ms - tr.open_ms, 1));
  }
  active.clear();
  for (uint32_t s = 0; s < trades.size(); ++s)
    if (trades[s] > 0) active.push_back(s);
}

}  // namespace lrv::history
