#pragma once

#include <cstdint>
#include <vector>

#include "duka/calendar/market_week.h"
#include "history/recon_trades.h"

namespace lrv::history {

// The time of a symbol that has no price yet.
constexpr int64_t no_price_t = INT64_MIN;

// The time an M1 bar's close stands for: the end of its minute.
constexpr int64_t bar_price_t(int64_t bar_t) { return bar_t + 59'999; }

// Where a walk stands with each symbol: the time of its price (no_price_t without one), the time
// of its next one (INT64_MAX when none comes; a walk keeps it for the positions that still wait for
// a price), and its week (the market's when `weeks` is empty).
struct PriceTimes {
  std::vector<int64_t> price_t;
  std::vector<int64_t> next_t;
  std::vector<duka::TradingWeek> weeks;

  PriceTimes(size_t symbols, std::vector<duka::TradingWeek> weeks = {})
      : price_t(symbols, no_price_t), next_t(symbols, INT64_MAX), weeks(std::move(weeks)) {}
};

// Whether an open position is valued at its symbol's price as it stands: a position is valued only
// by prices from its open on, and until the first of them it is worth its open value. A price from
// before its open values only a position that no price of its own falls inside, and only when the
// market stays open from that price to the open.
bool priced_for(const ReconTrade& trade, const PriceTimes& at);

}  // namespace lrv::history
