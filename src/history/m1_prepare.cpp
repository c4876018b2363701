#include "history/m1_prepare.h"

#include <algorithm>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/cache/year_span.h"
#include "duka/calendar/calendar.h"
#include "duka/calendar/slots.h"
#include "duka/folder_listing.h"
#include "duka/symbol_check.h"
#include "history/cached_ticks.h"
#include "history/m1_csv.h"
#include "history/m1_csv_paths.h"
#include "history/tick_stream.h"
#include "lib/recon_cancel.h"
#include "lib/text_files.h"

namespace lrv::history {

namespace {

constexpr int64_t day_s = 86'400;
constexpr std::string_view no_bars_lead = "no M1 bars in cache for ";

struct TimedBar {
  int64_t t_ms;
  double open, high, low, close;
};

// The cached bars of the symbol with start_ms <= t <= end_ms, sorted, of equal times the first met;
// a set cancel flag fails with "cancelled".
Result<std::vector<TimedBar>> cached_bars(const std::filesystem::path& cache, const std::string& feed,
                                          int64_t start_ms, int64_t end_ms, const std::atomic<bool>& cancel) {
  std::vector<TimedBar> bars;
  // Days outside the years the symbol folder holds have no file.
  const auto years = duka::symbol_year_span(cache / feed);
  if (!years) return bars;
  const int64_t from_s = std::max(duka::floor_div(start_ms, 1000), years->first);
  const int64_t to_s = std::min(duka::floor_div(end_ms, 1000), years->last);
  for (int64_t start = duka::floor_div(from_s, day_s) * day_s; start <= to_s; start += day_s) {
    if (cancel.load()) return Error{"cancelled"};
    duka::DaySlot slot = duka::day_slot_at(start);
    auto path = duka::m1_day_file_path(cache, feed, slot.year, slot.month, slot.day);
    if (!duka::is_real_file(path)) continue;
    auto day = duka::read_m1_day_file(path);
    if (!day) continue;
    const int64_t day_start_ms =
        duka::days_from_civil(slot.year, int64_t{slot.month} + 1, slot.day) * day_s * 1000;
    for (const duka::M1Bar& bar : *day.value) {
      int64_t t = day_start_ms + bar.ms;
      if (t >= start_ms && t <= end_ms) bars.push_back({t, bar.open, bar.high, bar.low, bar.close});
    }
  }
  std::stable_sort(bars.begin(), bars.end(),
                   [](const TimedBar& a, const TimedBar& b) { return a.t_ms < b.t_ms; });
  bars.erase(std::unique(bars.begin(), bars.end(),
                         [](const TimedBar& a, const TimedBar& b) { return a.t_ms == b.t_ms; }),
             bars.end());
  return bars;
}

}  // namespace

Result<std::string> m1_file_text_from_cache(const std::filesystem::path& cache, const HistoryRange& range,
                                            const std::atomic<bool>& cancel) {
  std::string text;
  auto found = cached_bars(cache, range.feed, range.start_ms, range.end_ms, cancel);
  if (!found.ok()) return Error{found.error()};
  std::vector<TimedBar> bars = std::move(found.value());
  // A range inside a closure takes the last bar of the week before it, as the tick walk takes the
  // last tick before its range.
  if (bars.empty() && range.start_ms > INT64_MIN) {
    auto before = cached_bars(cache, range.feed, looking_back(range).start_ms, range.start_ms - 1, cancel);
    if (!before.ok()) return Error{before.error()};
    if (!before.value().empty()) bars.push_back(before.value().back());
  }
  if (bars.empty()) return text;
  text.reserve(64 + bars.size() * 48);
  append_m1_meta_line(text, range.feed, bars.front().t_ms / 1000, bars.back().t_ms / 1000);
  for (const TimedBar& b : bars) append_m1_bar_line(text, b.t_ms / 1000, b.open, b.high, b.low, b.close);
  return text;
}

Result<uint64_t> duka_prepare_m1_cache(const std::filesystem::path& cache,
                                       const std::vector<HistoryRange>& ranges) {
  recon_cancel.exchange(false);
  for (const HistoryRange& range : ranges) {
    if (auto bad = duka::check_feed_symbol(range.feed)) return Error{*bad};
  }
  std::vector<std::string> feeds;
  std::vector<char> missing;
  for (const HistoryRange& range : ranges) {
    feeds.push_back(range.feed);
    missing.push_back(!range_has_cache(cache, looking_back(range), false));
  }
  if (auto none = naming_text(no_bars_lead, feeds, missing)) return Error{*none};
  const std::filesystem::path dir = feed_m1_dir();
  uint64_t count = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (recon_cancel.load()) return Error{"cancelled"};
    auto text = m1_file_text_from_cache(cache, ranges[i], recon_cancel);
    if (!text.ok()) return Error{text.error()};
    // Day files whose bars all lie outside the range.
    missing[i] = text.value().empty();
    if (missing[i]) continue;
    auto written = replace_file((dir / m1_csv_name(ranges[i].feed)).string(), text.value());
    if (!written.ok()) return Error{written.error()};
    ++count;
  }
  if (auto none = naming_text(no_bars_lead, feeds, missing)) return Error{*none};
  return count;
}

}  // namespace lrv::history
