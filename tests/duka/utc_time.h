#pragma once

#include <cstdint>

#include "duka/calendar/calendar.h"

namespace lrv::duka::testing {

// Unix seconds of a UTC date and time, month 1 to 12.
inline int64_t utc(int64_t y, int64_t mo, int64_t d, int64_t h = 0, int64_t mi = 0, int64_t s = 0) {
  return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

}  // namespace lrv::duka::testing
