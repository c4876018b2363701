#pragma once

#include <cstdint>

namespace lrv::duka {

// Days of a month (1 to 12) of the proleptic Gregorian calendar.
int32_t days_in_month(int64_t year, int32_t month);

}  // namespace lrv::duka
