#pragma once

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
// (equal times keep file order). Missing or unreadable files are passed over.
std::vector<TickPoint> load_cached_ticks(const std::filesystem::path& cache, const std::string& symbol,
                                         int64_t from_ms, int64_t to_ms);

// "duka_recon_available": every range has a cache file of the kind holding at least one record.
bool duka_recon_available(const std::filesystem::path& cache, const std::vector<HistoryRange>& ranges,
                          const std::string& kind);

}  // namespace lrv::history
