#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "history/position_price.h"
#include "history/recon_trades.h"

namespace lrv::history {

// The open trades of each symbol summed, remade whenever the open set changes or a waiting trade
// gets a price, so that a walk values them a symbol at a time: (price - open_price) x point_value +
// age x residual of each open trade valued at its symbol's price (priced_for) is price x units -
// opened + accrued_at(t) for the sums of its symbol (an open trade's age grows by 1 / span a
// millisecond until it closes). The other open trades wait for a price, their residuals summed
// apart.
struct OpenSums {
  std::vector<uint32_t> trades;  // open trades per symbol
  std::vector<uint32_t> priced;  // of them, those valued at their symbol's price
  std::vector<double> units, opened, accrued, rate;
  std::vector<double> waiting_accrued, waiting_rate;
  std::vector<int64_t> waiting_from;  // the earliest open of a waiting trade per symbol
  std::vector<uint32_t> active;       // the symbols with open trades, ascending
  int64_t since = 0;
  int64_t first_waiting = INT64_MAX;  // the earliest open of any waiting trade

  explicit OpenSums(size_t symbols)
      : trades(symbols),
        priced(symbols),
        units(symbols),
        opened(symbols),
        accrued(symbols),
        rate(symbols),
        waiting_accrued(symbols),
        waiting_rate(symbols),
        waiting_from(symbols, INT64_MAX) {}

  void remake(const std::vector<ReconTrade>& all, const std::vector<uint32_t>& open, int64_t t,
              const PriceTimes& at);

  // Whether a waiting trade's symbol now has a price from its open on.
  bool price_reached(const PriceTimes& at) const {
    if (first_waiting == INT64_MAX) return false;
    for (uint32_t s : active)
      if (waiting_from[s] <= at.price_t[s]) return true;
    return false;
  }

  double accrued_at(uint32_t s, int64_t t) const {
    return accrued[s] + static_cast<double>(t - since) * rate[s];
  }
  double waiting_accrued_at(uint32_t s, int64_t t) const {
    return waiting_accrued[s] + static_cast<double>(t - since) * waiting_rate[s];
  }
};

// Opens and closes the trades by t (closed takes the results), remaking the sums when the open set
// changed or a waiting trade got its price; answers the earliest time at which a trade opens or
// closes next. A walk calls it at that time, and at every step while a trade waits from before it
// (first_waiting).
template <class Sums>
int64_t advance_open(const std::vector<ReconTrade>& trades, OpenTrades& open, Sums& sums, int64_t t,
                     double& closed, const PriceTimes& at) {
  const size_t next = open.next, before = open.open.size();
  open.advance(trades, t, closed);
  if (open.next != next || open.open.size() != before + (open.next - next) || sums.price_reached(at))
    sums.remake(trades, open.open, t, at);
  return std::min(open.next < trades.size() ? trades[open.next].open_ms : INT64_MAX, open.first_close);
}

}  // namespace lrv::history
