#pragma once

#include <cstdint>

namespace lrv::duka {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar
// (month 1 to 12; other month and day values are carried arithmetically).
int64_t days_from_civil(int64_t year, int64_t month, int64_t day);

struct CivilDate {
  int64_t year;
  int32_t month;  // 1 to 12
  int32_t day;    // 1 to 31
};

// The calendar date of a day count from 1970-01-01.
CivilDate civil_from_days(int64_t days);

// Division and remainder rounding towards negative infinity.
int64_t floor_div(int64_t a, int64_t b);

// The UTC calendar year holding a Unix time in seconds.
int64_t utc_year(int64_t unix_seconds);

}  // namespace lrv::duka
