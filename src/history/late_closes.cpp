#include "history/late_closes.h"

#include <algorithm>

namespace lrv::history {

std::vector<int64_t> events_before(const std::vector<ReconTrade>& trades, int64_t first_t) {
  std::vector<int64_t> times;
  for (const ReconTrade& t : trades) {
    if (t.open_ms >= first_t) break;
    times.push_back(t.open_ms);
    if (t.close_ms < first_t) times.push_back(t.close_ms);
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

std::vector<LateClose> late_closes(const std::vector<ReconTrade>& trades, const OpenTrades& open,
                                   int64_t last_t) {
  std::vector<LateClose> closes;
  const int64_t after = last_t == INT64_MAX ? last_t : last_t + 1;
  for (uint32_t i : open.open) closes.push_back({std::max(trades[i].close_ms, after), i, true});
  for (size_t i = open.next; i < trades.size(); ++i)
    closes.push_back({std::max(trades[i].close_ms, after), static_cast<uint32_t>(i), false});
  std::sort(closes.begin(), closes.end(), [](const LateClose& a, const LateClose& b) {
    return a.t_ms != b.t_ms ? a.t_ms < b.t_ms : a.trade < b.trade;
  });
  return closes;
}

}  // namespace lrv::history
