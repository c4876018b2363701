#include "duka/calendar/dst_rule.h"

#include "duka/calendar/calendar.h"
#include "duka/calendar/month_length.h"

namespace lrv::duka {

namespace {

constexpr int64_t day_seconds = 86400;

// 0 for Sunday; 1 January 1970 was a Thursday.
int64_t weekday(int64_t days) {
  const int64_t shifted = days + 4;
  return shifted - floor_div(shifted, 7) * 7;
}

bool is_sunday(int64_t year, int32_t month, int32_t day) {
  return weekday(days_from_civil(year, month, day)) == 0;
}

int64_t at_utc(int64_t year, int32_t month, int32_t day, int32_t hour) {
  return days_from_civil(year, month, day) * day_seconds + int64_t{hour} * 3600;
}

}  // namespace

int32_t last_sunday_of_month(int64_t year, int32_t month) {
  int32_t day = days_in_month(year, month);
  while (!is_sunday(year, month, day)) --day;
  return day;
}

int32_t nth_sunday_of_month(int64_t year, int32_t month, int32_t n) {
  int32_t day = 1;
  while (!is_sunday(year, month, day)) ++day;
  return day + 7 * (n - 1);
}

int64_t gmt_offset_at(int64_t utc_seconds, int32_t gmt_hours, std::string_view dst) {
  const int64_t base = int64_t{gmt_hours} * 3600;
  if (dst == "off") return base;
  const int64_t year = utc_year(utc_seconds);
  int64_t start = 0;
  int64_t end = 0;
  if (dst == "eu") {
    start = at_utc(year, 3, last_sunday_of_month(year, 3), 1);
    end = at_utc(year, 10, last_sunday_of_month(year, 10), 1);
  } else {
    start = at_utc(year, 3, nth_sunday_of_month(year, 3, 2), 7);
    end = at_utc(year, 11, nth_sunday_of_month(year, 11, 1), 6);
  }
  return start <= utc_seconds && utc_seconds < end ? base + 3600 : base;
}

int64_t utc_ms_of_local(int64_t local_ms, int32_t gmt_hours, std::string_view dst) {
  const int64_t base_ms = int64_t{gmt_hours} * 3'600'000;
  const int64_t summer = local_ms - base_ms - 3'600'000;
  const int64_t summer_offset = gmt_offset_at(floor_div(summer, 1000), gmt_hours, dst);
  return summer_offset * 1000 == base_ms + 3'600'000 ? summer : local_ms - base_ms;
}

}  // namespace lrv::duka
