#include "history/tick_cursor.h"

namespace lrv::history {

TickCursors::TickCursors(const std::vector<std::vector<TickPoint>>& ticks)
    : lists(ticks), at(ticks.size(), 0), price(ticks.size(), 0.0), has_price(ticks.size(), 0) {}

bool TickCursors::next_time(int64_t& t) const {
  bool any = false;
  for (size_t s = 0; s < lists.size(); ++s) {
    if (at[s] < lists[s].size() && (!any || lists[s][at[s]].t_ms < t)) {
      t = lists[s][at[s]].t_ms;
      any = true;
    }
  }
  return any;
}

void TickCursors::take(int64_t t) {
  for (size_t s = 0; s < lists.size(); ++s) {
    const std::vector<TickPoint>& list = lists[s];
    size_t i = at[s];
    if (i >= list.size() || list[i].t_ms != t) continue;
    while (i < list.size() && list[i].t_ms == t) ++i;
    price[s] = list[i - 1].bid;
    has_price[s] = 1;
    at[s] = i;
  }
}

size_t distinct_tick_times(const std::vector<std::vector<TickPoint>>& ticks) {
  TickCursors cursors(ticks);
  size_t n = 0;
  int64_t t = 0;
  while (cursors.next_time(t)) {
    cursors.take(t);
    ++n;
  }
  return n;
}

}  // namespace lrv::history
