#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "history/expected_bars.h"

namespace lrv::history {

// Of the days the minute ranges touch, as UTC day numbers (days since 1 January 1970), ascending:
// those for which the cache holds a readable day M1 file of the symbol, not a doubted one (the days
// the feed answered, with bars or without), and those whose file is doubted (answered empty, not yet
// confirmed).
struct FeedDays {
  std::vector<int64_t> answered;
  std::vector<int64_t> doubted;
};

// Only days within the feed's history are looked at; each file is read once.
FeedDays answered_days(const std::filesystem::path& cache, const std::string& symbol,
                       const std::vector<SlotRange>& minutes);

}  // namespace lrv::history
