#include "duka/calendar/feed_span.h"

#include <algorithm>
#include <chrono>

#include "duka/calendar/calendar.h"

namespace lrv::duka {

int64_t system_now_unix() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : seconds;
}

int64_t feed_history_end_unix(int64_t now_unix) { return (floor_div(now_unix, 86400) + 2) * 86400 - 1; }

int64_t last_whole_hour_end(int64_t now_unix) { return floor_div(now_unix, 3600) * 3600 - 1; }

UnixSpan within_feed_history(int64_t from_unix, int64_t to_unix, int64_t now_unix) {
  return {std::max(from_unix, feed_history_start_unix), std::min(to_unix, feed_history_end_unix(now_unix))};
}

}  // namespace lrv::duka
