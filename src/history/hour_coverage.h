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

// The hours of one symbol's walk from hours.first_s on, and how the walk found the tick file of each.
struct HourFiles {
  WalkHours hours;
  std::vector<HourFile> files;
};

// How much of the trades' time the cache holds. Of the hours that the trades of each symbol touch
// ([open, close), the hours of overlapping trades counted once) the feed says which traded: an hour
// whose file holds ticks did, one whose file the feed stored without any did not; an hour without a
// readable file is expected when it lies in the symbol's week (`weeks`, per symbol; the market's
// week when empty), and one whose file is doubted is neither: it is unconfirmed. Covered are the
// expected hours whose file holds ticks.
SlotCoverage hour_coverage(const std::vector<ReconTrade>& trades, const std::vector<HourFiles>& files,
                           const std::vector<duka::TradingWeek>& weeks);

}  // namespace lrv::history
