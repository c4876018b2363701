#include "history/expected_bars.h"

#include <algorithm>

namespace lrv::history {

namespace {

constexpr int64_t day_ms = 86'400'000;
constexpr int64_t minute_ms = 60'000;
constexpr int64_t minutes_per_day = day_ms / minute_ms;

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Day 0 (1 January 1970) was a Thursday: day numbers 2 and 3 mod 7 are Saturday and Sunday.
bool is_weekday(int64_t day) {
  int64_t r = day - floor_div(day, 7) * 7;
  return r != 2 && r != 3;
}

// Weekdays among the day numbers [0, n), for any n.
int64_t weekdays_before(int64_t n) {
  int64_t weeks = floor_div(n, 7);
  int64_t rest = n - weeks * 7;
  int64_t count = weeks * 5;
  for (int64_t r = 0; r < rest; ++r) count += (r != 2 && r != 3) ? 1 : 0;
  return count;
}

// Weekday minutes of the merged interval [start, end), start < end.
int64_t interval_minutes(int64_t start, int64_t end) {
  int64_t first = floor_div(start, day_ms);
  int64_t last = floor_div(end - 1, day_ms);
  if (first == last) return is_weekday(first) ? (end - start) / minute_ms : 0;
  int64_t minutes = 0;
  if (is_weekday(first)) minutes += ((first + 1) * day_ms - start) / minute_ms;
  if (is_weekday(last)) minutes += (end - last * day_ms) / minute_ms;
  minutes += (weekdays_before(last) - weekdays_before(first + 1)) * minutes_per_day;
  return minutes;
}

}  // namespace

int64_t expected_bar_count(std::vector<TradeSpan> spans) {
  std::sort(spans.begin(), spans.end(), [](const TradeSpan& a, const TradeSpan& b) {
    return a.open_ms != b.open_ms ? a.open_ms < b.open_ms : a.close_ms < b.close_ms;
  });
  int64_t total = 0;
  bool have = false;
  TradeSpan merged{0, 0};
  auto flush = [&] {
    if (have && merged.open_ms < merged.close_ms) total += interval_minutes(merged.open_ms, merged.close_ms);
  };
  for (const TradeSpan& s : spans) {
    if (have && s.open_ms <= merged.close_ms) {
      merged.close_ms = std::max(merged.close_ms, s.close_ms);
    } else {
      flush();
      merged = s;
      have = true;
    }
  }
  flush();
  return total;
}

}  // namespace lrv::history
