#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "history/recon_trades.h"

namespace lrv::history {

// The open trades of each symbol summed, remade whenever the open set changes, so that a walk values
// them a symbol at a time: (price - open_price) x point_value + age x residual of each open trade is
// price x units - opened + accrued_at(t) for the sums of its symbol (an open trade's age grows by
// 1 / span a millisecond until it closes).
struct OpenSums {
  std::vector<uint32_t> trades;  // open trades per symbol
  std::vector<double> units, opened, accrued, rate;
  std::vector<uint32_t> active;  // the symbols with open trades, ascending
  int64_t since = 0;

  explicit OpenSums(size_t symbols)
      : trades(symbols), units(symbols), opened(symbols), accrued(symbols), rate(symbols) {}

  void remake(const std::vector<ReconTrade>& all, const std::vector<uint32_t>& open, int64_t t);

  double accrued_at(uint32_t s, int64_t t) const {
    return accrued[s] + static_cast<double>(t - since) * rate[s];
  }
};

// Opens and closes the trades by t (closed takes the results), remaking the sums when the open set
// changed; answers the earliest time at which a trade opens or closes next.
template <class Sums>
int64_t advance_open(const std::vector<ReconTrade>& trades, OpenTrades& open, Sums& sums, int64_t t,
                     double& closed) {
  const size_t next = open.next, before = open.open.size();
  open.advance(trades, t, closed);
  if (open.next != next || open.open.size() != before + (open.next - next)) sums.remake(trades, open.open, t);
  return std::min(open.next < trades.size() ? trades[open.next].open_ms : INT64_MAX, open.first_close);
}

}  // namespace lrv::history
