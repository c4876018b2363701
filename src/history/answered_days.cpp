#include "history/answered_days.h"

#include <algorithm>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/calendar.h"
#include "duka/calendar/feed_span.h"
#include "duka/calendar/slots.h"
#include "duka/file_io.h"

namespace lrv::history {

namespace {

constexpr int64_t day_s = 86'400;
constexpr int64_t minutes_a_day = 1440;

}  // namespace

FeedDays answered_days(const std::filesystem::path& cache, const std::string& symbol,
                       const std::vector<SlotRange>& minutes) {
  FeedDays found;
  int64_t next = INT64_MIN;
  const duka::UnixSpan feed =
      duka::within_feed_history(INT64_MIN / 2, INT64_MAX / 2, duka::system_now_unix());
  const int64_t feed_first = duka::floor_div(feed.from_unix, day_s),
                feed_last = duka::floor_div(feed.to_unix, day_s);
  for (const SlotRange& r : minutes) {
    int64_t day = std::max(duka::floor_div(r.first, minutes_a_day), feed_first);
    day = std::max(day, next);
    const int64_t last = std::min(duka::floor_div(r.last, minutes_a_day), feed_last);
    for (; day <= last; ++day) {
      next = day + 1;
      const duka::DaySlot slot = duka::day_slot_at(day * day_s);
      const auto path = duka::m1_day_file_path(cache, symbol, slot.year, slot.month, slot.day);
      const auto bytes = duka::read_whole_file(path);
      if (!bytes || !duka::parse_m1_day_file(*bytes.value)) continue;
      // A doubted empty answer is not yet one.
      const bool doubted =
          duka::doubted_file(path, bytes.value->data(), bytes.value->size(), (day + 1) * day_s);
      (doubted ? found.doubted : found.answered).push_back(day);
    }
  }
  return found;
}

}  // namespace lrv::history
