#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "duka/feed_client.h"
#include "duka/feed_settings.h"
#include "duka/outcome.h"

namespace lrv::duka {

inline constexpr int64_t feed_first_year = 2003;

// Answers the Unix seconds of the instrument's first quote: the earlier of the tick and the M1
// start in the feed's "metadata/HistoryStart.bi5"; when that is missing or does not read, probes
// the tick file of 1 November 12:00 UTC of each year from 2003 to the current one and answers 1
// January of the first year that gives a body, or none. A feed that refuses fails it at once. Fails when the
// client cannot be built, with the network error when every probe failed for lack of a connection, with the
// rate-limited error of a probe the feed kept refusing (the user can try again later), and with "cancelled"
// as soon as `stop` says stop (also inside a transfer or a retry pause).
Outcome<std::optional<int64_t>> first_quote(const std::string& symbol, const FeedSettings& settings,
                                            StopCheck stop = {});

}  // namespace lrv::duka
