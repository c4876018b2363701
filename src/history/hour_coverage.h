#pragma once

#include <cstdint>
#include <vector>

#include "history/expected_bars.h"
#include "history/recon_trades.h"
#include "history/tick_stream.h"

namespace lrv::history {

// The hours a walk reads for a symbol's range: from the start of the first one to `last_s`, cut to
// the feed's history (2003 to the end of tomorrow); none when first_s > last_s.
struct WalkHours {
  int64_t first_s = 0;
  int64_t last_s = -1;
};

WalkHours walk_hours(SymbolRange range);

// The hours of one symbol's walk from hours.first_s on, and whether the walk found a tick file
// holding at least one record for each.
struct HourFiles {
  WalkHours hours;
  std::vector<char> with_data;
};

// How much of the trades' time the cache holds: the hours that the trades of each symbol touch
// while the market is open ([open, close), the hours of overlapping trades counted once), and those
// of them whose hour file holds data.
SlotCoverage hour_coverage(const std::vector<ReconTrade>& trades, const std::vector<HourFiles>& files);

}  // namespace lrv::history
