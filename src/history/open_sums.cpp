#include "history/open_sums.h"

#include <algorithm>

namespace lrv::history {

void OpenSums::remake(const std::vector<ReconTrade>& all, const std::vector<uint32_t>& open, int64_t t,
                      const PriceTimes& at) {
  std::fill(trades.begin(), trades.end(), 0);
  std::fill(priced.begin(), priced.end(), 0);
  for (std::vector<double>* sums : {&units, &opened, &accrued, &rate, &waiting_accrued, &waiting_rate})
    std::fill(sums->begin(), sums->end(), 0.0);
  std::fill(waiting_from.begin(), waiting_from.end(), INT64_MAX);
  first_waiting = INT64_MAX;
  since = t;
  for (uint32_t i : open) {
    const ReconTrade& tr = all[i];
    const uint32_t s = tr.symbol;
    ++trades[s];
    const double accrued_now = trade_age(t, tr) * tr.residual;
    const double rate_of = tr.residual / static_cast<double>(std::max<int64_t>(tr.close_ms - tr.open_ms, 1));
    if (!priced_for(tr, at)) {
      waiting_accrued[s] += accrued_now;
      waiting_rate[s] += rate_of;
      waiting_from[s] = std::min(waiting_from[s], tr.open_ms);
      first_waiting = std::min(first_waiting, tr.open_ms);
      continue;
    }
    ++priced[s];
    units[s] += tr.point_value;
    opened[s] += tr.open_price * tr.point_value;
    accrued[s] += accrued_now;
    rate[s] += rate_of;
  }
  active.clear();
  for (uint32_t s = 0; s < trades.size(); ++s)
    if (trades[s] > 0) active.push_back(s);
}

}  // namespace lrv::history
