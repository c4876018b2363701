#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/arg_records.h"

namespace lrv::history {

// A cache file of the kind (tick files with `ticks`, else day M1 files) holding at least one record
// stands in the range, cut to the feed's history (2003 to the end of tomorrow) first.
bool range_has_cache(const std::filesystem::path& cache, const HistoryRange& range, bool ticks);

// The range with the week before it (price_look_back_ms) in which a walk looks for the last price
// before a position (which priced_for lets value only a position with no price inside it).
HistoryRange looking_back(const HistoryRange& range);

// `lead` and the marked symbols after it, in list order, separated by ", "; none when none is marked.
std::optional<std::string> naming_text(std::string_view lead, const std::vector<std::string>& symbols,
                                       const std::vector<char>& marked);

// "duka_recon_available": every range, with the week before it (looking_back), has a cache file of
// the kind holding at least one record; each range is cut to the feed's history (2003 to the end
// of tomorrow) first.
bool duka_recon_available(const std::filesystem::path& cache, const std::vector<HistoryRange>& ranges,
                          const std::string& kind);

}  // namespace lrv::history
