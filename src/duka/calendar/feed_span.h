#pragma once

#include <cstdint>

namespace lrv::duka {

// The system clock in Unix seconds; 0 before 1970.
int64_t system_now_unix();

// The feed's history starts in 2003 and ends today; ranges are cut to
// [2003-01-01, end of tomorrow] so a garbage range cannot make huge jobs.
inline constexpr int64_t feed_history_start_unix = 1041379200;
int64_t feed_history_end_unix(int64_t now_unix);

// The last second of the last hour that has ended by now_unix: a job's range ends there, since the
// feed publishes an hour only after it has ended.
int64_t last_whole_hour_end(int64_t now_unix);

// A range of Unix seconds, both ends included.
struct UnixSpan {
  int64_t from_unix;
  int64_t to_unix;
};

// [from_unix, to_unix] cut to the feed's history as of now_unix; empty (to < from) when none is left.
UnixSpan within_feed_history(int64_t from_unix, int64_t to_unix, int64_t now_unix);

}  // namespace lrv::duka
