#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "duka/feed_client.h"
#include "duka/feed_settings.h"
#include "duka/outcome.h"

namespace lrv::duka {

inline constexpr int64_t feed_first_year = 2003;

// Answers the Unix seconds of the instrument's first quote of the kind ("m1" one-minute candles,
// any other ticks): its start in the feed's record of the instrument, else in the all-instruments
// record (each "metadata/HistoryStart.bi5"); when neither gives one, probes the tick file of 1
// November 12:00 UTC of each year from 2003 to the current one and answers 1 January of the first
// year whose probe holds ticks, or none. A feed that refuses fails it at once. Fails when the
// client cannot be built, with the network error when every probe failed for lack of a connection, with the
// rate-limited error of a probe the feed kept refusing (the user can try again later), and with "cancelled"
// as soon as `stop` says stop (also inside a transfer or a retry pause).
Outcome<std::optional<int64_t>> first_quote(const std::string& symbol, const std::string& kind,
                                            const FeedSettings& settings, StopCheck stop = {});

}  // namespace lrv::duka
