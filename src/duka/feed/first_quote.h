#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "duka/calendar/market_week.h"
#include "duka/calendar/slots.h"
#include "duka/feed/feed_client.h"
#include "duka/feed/feed_settings.h"
#include "duka/outcome.h"

namespace lrv::duka {

inline constexpr int64_t feed_first_year = 2003;

// A person waits at the dialog: answers throttled (or failed at the gateway) with no other between
// end the first quote once they span this, however long the download's span is, and no Retry-After
// holds it longer.
inline constexpr std::chrono::seconds first_quote_refusal_span{20};

// Answers the Unix seconds of the instrument's first quote of the kind ("m1" one-minute candles,
// any other ticks): its start in the feed's record of the instrument, else in the all-instruments
// record (each "metadata/HistoryStart.bi5"); when neither gives one, probes one tick file of each
// year from 2003 to the current one, `probe_hour` of the instrument's week, and answers 1 January of
// the first year whose probe holds ticks, or none when every probe was answered without. Only an
// answer (a file with ticks, an empty one, or 404) speaks for a year: a probe that fails, asked once
// more, fails it with its text, as a feed that refuses or cannot be reached does at once ("the feed
// refused the request: ..."). Fails when the client cannot be built, and with "cancelled" as soon as
// `stop` says stop (also inside a transfer or a retry pause).
Outcome<std::optional<int64_t>> first_quote(const std::string& symbol, const std::string& kind,
                                            TradingWeek week, const FeedSettings& settings,
                                            StopCheck stop = {});

// The probe hour of a year: from 1 November on, the first day with a whole hour from 12:00 to 20:00
// UTC in which the instrument trades (before the market's Sunday open), and its first such hour.
HourSlot probe_hour(int64_t year, TradingWeek week);

}  // namespace lrv::duka
