#pragma once

#include <cstdint>
#include <vector>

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

// The hours of one symbol's walk from hours.first_s on, and whether the walk read a file for each.
struct HourFiles {
  WalkHours hours;
  std::vector<char> read;
};

// How much of the trades' time the cache holds: the hours that the trades of each symbol span
// ([open, close), the hours of overlapping trades counted once), and those of them whose hour file
// the walk reads.
struct HourCoverage {
  int64_t covered = 0;
  int64_t expected = 0;
};

HourCoverage hour_coverage(const std::vector<ReconTrade>& trades, const std::vector<HourFiles>& files);

// covered / expected in percent with 2 decimals, at most 100; 100 when nothing is expected.
double coverage_pct(const HourCoverage& coverage);

}  // namespace lrv::history
