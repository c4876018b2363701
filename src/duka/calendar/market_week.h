#pragma once

#include <cstdint>

namespace lrv::duka {

// How an instrument's week runs: the market's week below, every day of the week (crypto), or a US
// stock's regular session, Monday to Friday 09:30 to 16:00 New York time.
enum class TradingWeek { market, every_day, us_stock };

// One open week of the market, [open_ms, close_ms): Sunday 17:00 to Friday 17:00 New York time,
// always 120 hours (the clocks change on a Sunday at 02:00, before the open).
struct MarketWeek {
  int64_t open_ms;
  int64_t close_ms;
  int64_t sunday;  // New York's day number (days since 1 January 1970) of its Sunday
};

// The week that opens on the New York Sunday of that day number.
MarketWeek market_week_of(int64_t sunday);

// The first market week that closes after t_ms (the one open at t_ms, or the next one to open).
MarketWeek market_week_after(int64_t t_ms);

// The milliseconds of [from_ms, to_ms) during which the market is open; the whole weeks between its
// ends are counted at once.
int64_t open_ms_within(int64_t from_ms, int64_t to_ms);

// The same for an instrument's own week.
int64_t open_ms_within(TradingWeek week, int64_t from_ms, int64_t to_ms);

// Whether the market (or an instrument of that week) is open at a time, for times asked mostly in
// ascending order: the week found last answers until a time lies outside it. It knows weeks, not
// sessions: a stock's is the market's week.
class MarketClock {
 public:
  explicit MarketClock(TradingWeek week = TradingWeek::market) : every_day_(week == TradingWeek::every_day) {}

  bool open_at(int64_t t_ms) {
    if (every_day_) return true;
    if (t_ms < asked_ || t_ms >= week_.close_ms) {
      week_ = market_week_after(t_ms);
      asked_ = t_ms;
    }
    return t_ms >= week_.open_ms;
  }

 private:
  bool every_day_;
  MarketWeek week_{0, 0, 0};
  int64_t asked_ = 0;
};

}  // namespace lrv::duka
