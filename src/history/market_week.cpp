#include "history/market_week.h"

#include "duka/calendar.h"
#include "duka/dst_rule.h"

namespace lrv::history {

namespace {

constexpr int64_t hour_ms = 3'600'000;
constexpr int64_t day_ms = 24 * hour_ms;

// New York's offset from UTC at a UTC time: -5 hours, -4 while it keeps summer time.
int64_t new_york_offset_ms(int64_t utc_ms) {
  return duka::gmt_offset_at(duka::floor_div(utc_ms, 1000), -5, "us") * 1000;
}

// The UTC time of a New York wall time. The clocks change on Sunday at 02:00, never near 17:00,
// so the offset an hour either side of the wall time is the offset at it.
int64_t from_new_york(int64_t local_ms) {
  const int64_t guess = local_ms + 5 * hour_ms;
  return local_ms - new_york_offset_ms(guess);
}

}  // namespace

MarketWeek market_week_after(int64_t t_ms) {
  const int64_t local_day = duka::floor_div(t_ms + new_york_offset_ms(t_ms), day_ms);
  // 1 January 1970 was a Thursday: day + 4 counts from a Sunday.
  const int64_t sunday = local_day - (local_day + 4 - duka::floor_div(local_day + 4, 7) * 7);
  MarketWeek week{from_new_york(sunday * day_ms + 17 * hour_ms),
                  from_new_york((sunday + 5) * day_ms + 17 * hour_ms)};
  if (week.close_ms <= t_ms)
    week = {from_new_york((sunday + 7) * day_ms + 17 * hour_ms),
            from_new_york((sunday + 12) * day_ms + 17 * hour_ms)};
  return week;
}

}  // namespace lrv::history
