#pragma once

#include <cstdint>
#include <string_view>

namespace lrv::duka {

// Seconds to add to a UTC time to get a broker's local time: gmt_hours whole
// hours, plus one hour while the daylight-saving rule is in force. The rule
// is exactly "off" (none), exactly "eu" (last Sunday of March 01:00 UTC to
// last Sunday of October 01:00 UTC) or anything else for the United States
// rule (second Sunday of March 07:00 UTC to first Sunday of November 06:00
// UTC). The rule is tested on the UTC time; the start second is inside, the
// end second outside.
int64_t gmt_offset_at(int64_t utc_seconds, int32_t gmt_hours, std::string_view dst);

// The UTC time in milliseconds whose local time (gmt_offset_at) is local_ms: gmt_offset_at in
// reverse. A local time the end of daylight saving repeats reads as the earlier of the two, one
// its start skips as the fixed offset alone.
int64_t utc_ms_of_local(int64_t local_ms, int32_t gmt_hours, std::string_view dst);

// Day of the month (month 1 to 12) of its last Sunday.
int32_t last_sunday_of_month(int64_t year, int32_t month);

// Day of the month (month 1 to 12) of its n-th Sunday, n from 1 to 4.
int32_t nth_sunday_of_month(int64_t year, int32_t month, int32_t n);

}  // namespace lrv::duka
