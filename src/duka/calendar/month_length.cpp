#include "duka/calendar/month_length.h"

#include "duka/calendar/calendar.h"

namespace lrv::duka {

int32_t days_in_month(int64_t year, int32_t month) {
  const int64_t next = month == 12 ? days_from_civil(year + 1, 1, 1) : days_from_civil(year, month + 1, 1);
  return static_cast<int32_t>(next - days_from_civil(year, month, 1));
}

}  // namespace lrv::duka
