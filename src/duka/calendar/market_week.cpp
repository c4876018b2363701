#include "duka/calendar/market_week.h"

#include <algorithm>

#include "duka/calendar/calendar.h"
#include "duka/calendar/dst_rule.h"

namespace lrv::duka {

namespace {

constexpr int64_t hour_ms = 3'600'000;
constexpr int64_t day_ms = 24 * hour_ms;
constexpr int64_t week_open_ms = 120 * hour_ms;

// New York's offset from UTC at a UTC time: -5 hours, -4 while it keeps summer time.
int64_t new_york_offset_ms(int64_t utc_ms) { return gmt_offset_at(floor_div(utc_ms, 1000), -5, "us") * 1000; }

// The UTC time of a New York wall time. The clocks change on Sunday at 02:00, never near 17:00,
// so the offset five hours after the wall time is the offset at it.
int64_t from_new_york(int64_t local_ms) { return local_ms - new_york_offset_ms(local_ms + 5 * hour_ms); }

}  // namespace

MarketWeek market_week_of(int64_t sunday) {
  return {from_new_york(sunday * day_ms + 17 * hour_ms), from_new_york((sunday + 5) * day_ms + 17 * hour_ms),
          sunday};
}

MarketWeek market_week_after(int64_t t_ms) {
  const int64_t local_day = floor_div(t_ms + new_york_offset_ms(t_ms), day_ms);
  // 1 January 1970 was a Thursday: day + 4 counts from a Sunday.
  const int64_t sunday = local_day - (local_day + 4 - floor_div(local_day + 4, 7) * 7);
  const MarketWeek week = market_week_of(sunday);
  return week.close_ms <= t_ms ? market_week_of(sunday + 7) : week;
}

int64_t open_ms_within(int64_t from_ms, int64_t to_ms) {
  if (from_ms >= to_ms) return 0;
  const MarketWeek first = market_week_after(from_ms);
  if (first.open_ms >= to_ms) return 0;
  int64_t open = std::min(to_ms, first.close_ms) - std::max(from_ms, first.open_ms);
  if (first.close_ms >= to_ms) return open;
  MarketWeek last = market_week_after(to_ms - 1);
  if (last.open_ms >= to_ms) last = market_week_of(last.sunday - 7);
  if (last.sunday == first.sunday) return open;
  open += std::min(to_ms, last.close_ms) - last.open_ms;
  return open + ((last.sunday - first.sunday) / 7 - 1) * week_open_ms;
}

namespace {

// The milliseconds of [from_ms, to_ms) inside a US stock's regular session, day by New York day.
int64_t session_ms_within(int64_t from_ms, int64_t to_ms) {
  if (from_ms >= to_ms) return 0;
  const int64_t first = floor_div(from_ms + new_york_offset_ms(from_ms), day_ms);
  const int64_t last = floor_div(to_ms + new_york_offset_ms(to_ms), day_ms);
  int64_t open = 0;
  for (int64_t day = first; day <= last; ++day) {
    // 1 January 1970 was a Thursday: 0 is Sunday, 6 Saturday.
    const int64_t weekday = day + 4 - floor_div(day + 4, 7) * 7;
    if (weekday == 0 || weekday == 6) continue;
    const int64_t starts = from_new_york(day * day_ms + 9 * hour_ms + hour_ms / 2);
    const int64_t ends = from_new_york(day * day_ms + 16 * hour_ms);
    open += std::max<int64_t>(0, std::min(to_ms, ends) - std::max(from_ms, starts));
  }
  return open;
}

}  // namespace

int64_t open_ms_within(TradingWeek week, int64_t from_ms, int64_t to_ms) {
  switch (week) {
    case TradingWeek::market:
      return open_ms_within(from_ms, to_ms);
    case TradingWeek::us_stock:
      return session_ms_within(from_ms, to_ms);
    case TradingWeek::every_day:
      break;
  }
  return std::max<int64_t>(to_ms - from_ms, 0);
}

}  // namespace lrv::duka
