#pragma once

#include <cstdint>

namespace lrv::history {

// One open week of the market, [open_ms, close_ms): Sunday 17:00 to Friday 17:00 New York time.
struct MarketWeek {
  int64_t open_ms;
  int64_t close_ms;
};

// The first market week that closes after t_ms (the one open at t_ms, or the next one to open).
MarketWeek market_week_after(int64_t t_ms);

// Calls part(from, to) for each non-empty piece of [from_ms, to_ms) that lies in an open market
// week, in time order.
template <class Part>
void for_each_open_part(int64_t from_ms, int64_t to_ms, Part&& part) {
  while (from_ms < to_ms) {
    const MarketWeek week = market_week_after(from_ms);
    if (week.open_ms >= to_ms) return;
    const int64_t from = from_ms > week.open_ms ? from_ms : week.open_ms;
    const int64_t to = to_ms < week.close_ms ? to_ms : week.close_ms;
    part(from, to);
    from_ms = week.close_ms;
  }
}

}  // namespace lrv::history
