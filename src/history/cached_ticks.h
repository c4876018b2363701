#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/arg_records.h"

namespace lrv::history {

// One tick of a walk: its time and bid.
struct TickPoint {
  int64_t t_ms;
  double bid;
};

// The bids of the cached hour tick files of one symbol with fromMs <= t <= toMs, sorted by time
// (equal times keep file order). Missing or unreadable files are passed over. Stops, answering
// nothing, once `cancel` (when given) is set.
std::vector<TickPoint> load_cached_ticks(const std::filesystem::path& cache, const std::string& symbol,
                                         int64_t from_ms, int64_t to_ms,
                                         const std::atomic<bool>* cancel = nullptr);

// "duka_recon_available": every range has a cache file of the kind holding at least one record;
// each range is cut to the feed's history (2003 to the end of tomorrow) first.
bool duka_recon_available(const std::filesystem::path& cache, const std::vector<HistoryRange>& ranges,
                          const std::string& kind);

}  // namespace lrv::history
