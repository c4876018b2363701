#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "history/expected_bars.h"

namespace lrv::history {

// The UTC day numbers (days since 1 January 1970), ascending, that the minute ranges touch and for
// which the cache holds a readable day M1 file of the symbol, not a doubted one: the days the feed
// answered, with bars or without. Only days within the feed's history are looked at.
std::vector<int64_t> answered_days(const std::filesystem::path& cache, const std::string& symbol,
                                   const std::vector<SlotRange>& minutes);

}  // namespace lrv::history
