#include "history/answered_days.h"

#include <algorithm>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/calendar.h"
#include "duka/calendar/feed_span.h"
#include "duka/calendar/slots.h"

namespace lrv::history {

namespace {

constexpr int64_t day_s = 86'400;
constexpr int64_t minutes_a_day = 1440;

}  // namespace

std::vector<int64_t> answered_days(const std::filesystem::path& cache, const std::string& symbol,
                                   const std::vector<SlotRange>& minutes) {
  std::vector<int64_t> days;
  const duka::UnixSpan feed =
      duka::within_feed_history(INT64_MIN / 2, INT64_MAX / 2, duka::system_now_unix());
  const int64_t feed_first = duka::floor_div(feed.from_unix, day_s),
                feed_last = duka::floor_div(feed.to_unix, day_s);
  for (const SlotRange& r : minutes) {
    int64_t day = std::max(duka::floor_div(r.first, minutes_a_day), feed_first);
    if (!days.empty()) day = std::max(day, days.back() + 1);
    const int64_t last = std::min(duka::floor_div(r.last, minutes_a_day), feed_last);
    for (; day <= last; ++day) {
      const duka::DaySlot slot = duka::day_slot_at(day * day_s);
      const auto path = duka::m1_day_file_path(cache, symbol, slot.year, slot.month, slot.day);
      auto bars = duka::read_m1_day_file(path);
      // A doubted empty answer is not yet one.
      if (bars && !(bars.value->empty() && duka::doubted_file(path, (day + 1) * day_s))) days.push_back(day);
    }
  }
  return days;
}

}  // namespace lrv::history
