#include "history/cached_ticks.h"

#include <cstdint>
#include <system_error>

#include "duka/cache_paths.h"
#include "duka/calendar.h"
#include "duka/feed_settings.h"
#include "duka/queue_ops.h"
#include "duka/slots.h"
#include "duka/symbol_check.h"

namespace lrv::history {

namespace {

constexpr int64_t hour_s = 3600;
constexpr int64_t day_s = 86400;

bool holds_records(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  auto size = std::filesystem::file_size(path, ec);
  return !ec && size > 4;
}

}  // namespace

bool duka_recon_available(const std::filesystem::path& cache, const std::vector<HistoryRange>& ranges,
                          const std::string& kind) {
  if (ranges.empty()) return false;
  const bool ticks = kind == "ticks";
  const int64_t step = ticks ? hour_s : day_s;
  const int64_t now_s = duka::system_now_unix();
  for (const HistoryRange& range : ranges) {
    if (duka::check_feed_symbol(range.feed)) return false;
    // The feed has nothing before 2003 or after tomorrow: the walk stays within that.
    const auto [from_s, to_s] = duka::within_feed_history(duka::floor_div(range.start_ms, 1000),
                                                          duka::floor_div(range.end_ms, 1000), now_s);
    bool found = false;
    for (int64_t start = duka::floor_div(from_s, step) * step; !found && start <= to_s; start += step) {
      if (ticks) {
        duka::HourSlot s = duka::hour_slot_at(start);
        found = holds_records(duka::tick_file_path(cache, range.feed, s.year, s.month, s.day, s.hour));
      } else {
        duka::DaySlot s = duka::day_slot_at(start);
        found = holds_records(duka::m1_day_file_path(cache, range.feed, s.year, s.month, s.day));
      }
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace lrv::history
