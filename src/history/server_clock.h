#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/arg_records.h"

namespace lrv::history {

// The trade server's clock a report's times are printed in: the user's time zone and
// daylight-saving rule, as the CSV export shifts the cache's UTC times (gmt_offset_at).
struct ServerClock {
  int32_t gmt_hours = 0;
  std::string dst;
};

// The clock of the optional command arguments: none without an offset (the trades' times are then
// the cache's UTC); a missing rule reads as the page's default, "us".
std::optional<ServerClock> server_clock(const std::optional<int32_t>& gmt_offset,
                                        const std::optional<std::string>& dst);

// The trades with their open and close times moved from the server's clock to UTC.
std::vector<TradeIn> utc_trades(std::span<const TradeIn> trades, const ServerClock& clock);

// A UTC time in the server's clock, in milliseconds.
int64_t server_ms(int64_t utc_ms, const ServerClock& clock);

// Times of a walk in UTC moved to the server's clock, kept in ascending order: the local hour that
// the end of summer time repeats holds its points at the last time shown before it.
void to_server_times(std::vector<std::array<double, 3>>& points, const ServerClock& clock);
void to_server_times(std::vector<int64_t>& times, const ServerClock& clock);

}  // namespace lrv::history
