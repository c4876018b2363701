#pragma once

#include <cstdint>
#include <vector>

#include "history/cached_ticks.h"

namespace lrv::history {

// Walks several sorted tick lists together, one distinct time at a time.
struct TickCursors {
  const std::vector<std::vector<TickPoint>>& lists;
  std::vector<size_t> at;
  std::vector<double> price;  // the bid of the last tick taken
  std::vector<char> has_price;

  explicit TickCursors(const std::vector<std::vector<TickPoint>>& ticks);

  // The earliest time not yet taken; false when every list is at its end.
  bool next_time(int64_t& t) const;

  // Takes every tick of time t; the last one's bid becomes its symbol's price.
  void take(int64_t t);
};

// The number of distinct times over all the lists.
size_t distinct_tick_times(const std::vector<std::vector<TickPoint>>& ticks);

}  // namespace lrv::history
