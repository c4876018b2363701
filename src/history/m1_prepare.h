#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/arg_records.h"
#include "lib/result.h"

namespace lrv::history {

// "duka_prepare_m1_cache": writes one M1 history file per range from its cached day M1 bars (a
// range without one takes the last bar of the week before it, as the tick walk looks back);
// answers the number of files written, or fails with "no M1 bars in cache for " and the feed
// symbols of every range without a bar (checked first from the files' sizes alone).
// The files go to the program's own folder (feed_m1_dir), never a terminal's common folder.
Result<uint64_t> duka_prepare_m1_cache(const std::filesystem::path& cache,
                                       const std::vector<HistoryRange>& ranges);

// The text of the M1 history file of one range, or empty when the range has no cached bar; the days
// walked are those of the years the symbol folder holds, and a set cancel flag stops the walk.
Result<std::string> m1_file_text_from_cache(const std::filesystem::path& cache, const HistoryRange& range,
                                            const std::atomic<bool>& cancel);

}  // namespace lrv::history
