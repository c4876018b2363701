#pragma once

#include <optional>
#include <string>

#include "duka/calendar/slots.h"

namespace lrv::duka {

// base / symbol / (the symbol's folder on the feed, with its closing "/").
std::string symbol_url(const std::string& base, const std::string& symbol);

// base / symbol / YYYY / MM / DD / HHh_ticks.bi5 (month from 0).
std::string tick_file_url(const std::string& base, const std::string& symbol, const HourSlot& slot);

// base / symbol / YYYY / MM / DD / BID_candles_min_1.bi5.
std::string candle_file_url(const std::string& base, const std::string& symbol, const DaySlot& slot);

// Refuses a base address that is not https, except plain http to a loopback
// host; answers the error text.
std::optional<std::string> check_feed_base_url(const std::string& base);

// True for the plain-http loopback form that tests use.
bool is_loopback_http(const std::string& base);

}  // namespace lrv::duka
