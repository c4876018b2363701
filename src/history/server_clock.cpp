#include "history/server_clock.h"

#include <algorithm>
#include <cmath>

#include "duka/calendar/calendar.h"
#include "duka/calendar/dst_rule.h"

namespace lrv::history {

std::optional<ServerClock> server_clock(const std::optional<int32_t>& gmt_offset,
                                        const std::optional<std::string>& dst) {
  if (!gmt_offset) return std::nullopt;
  return ServerClock{*gmt_offset, dst.value_or("us")};
}

std::vector<TradeIn> utc_trades(std::span<const TradeIn> trades, const ServerClock& clock) {
  std::vector<TradeIn> out(trades.begin(), trades.end());
  for (TradeIn& t : out) {
    t.open_ms = duka::utc_ms_of_local(t.open_ms, clock.gmt_hours, clock.dst);
    t.close_ms = duka::utc_ms_of_local(t.close_ms, clock.gmt_hours, clock.dst);
  }
  return out;
}

int64_t server_ms(int64_t utc_ms, const ServerClock& clock) {
  return utc_ms + duka::gmt_offset_at(duka::floor_div(utc_ms, 1000), clock.gmt_hours, clock.dst) * 1000;
}

void to_server_times(std::vector<std::array<double, 3>>& points, const ServerClock& clock) {
  double last = -INFINITY;
  for (auto& p : points) {
    p[0] = std::max(last, static_cast<double>(server_ms(static_cast<int64_t>(p[0]), clock)));
    last = p[0];
  }
}

void to_server_times(std::vector<int64_t>& times, const ServerClock& clock) {
  int64_t last = INT64_MIN;
  for (int64_t& t : times) {
    t = std::max(last, server_ms(t, clock));
    last = t;
  }
}

}  // namespace lrv::history
