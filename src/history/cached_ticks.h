#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "lib/arg_records.h"

namespace lrv::history {

// "duka_recon_available": every range has a cache file of the kind holding at least one record;
// each range is cut to the feed's history (2003 to the end of tomorrow) first.
bool duka_recon_available(const std::filesystem::path& cache, const std::vector<HistoryRange>& ranges,
                          const std::string& kind);

}  // namespace lrv::history
