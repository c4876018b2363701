#include "history/position_price.h"

namespace lrv::history {

bool priced_for(const ReconTrade& trade, const PriceTimes& at) {
  const int64_t price_t = at.price_t[trade.symbol];
  if (price_t == no_price_t) return false;
  if (price_t >= trade.open_ms) return true;
  if (at.next_t[trade.symbol] < trade.close_ms) return false;
  const duka::TradingWeek week = at.weeks.empty() ? duka::TradingWeek::market : at.weeks[trade.symbol];
  return duka::open_ms_within(week, price_t, trade.open_ms) == trade.open_ms - price_t;
}

}  // namespace lrv::history
