#include "history/cached_ticks.h"

#include <cstdint>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/calendar.h"
#include "duka/calendar/feed_span.h"
#include "duka/calendar/slots.h"
#include "duka/folder_listing.h"
#include "duka/symbol_check.h"
#include "history/tick_stream.h"

namespace lrv::history {

namespace {

constexpr int64_t hour_s = 3600;
constexpr int64_t day_s = 86400;

// Room for one record after the count: an empty file, or a doubted slot's, has none.
bool holds_records(const std::filesystem::path& path, std::size_t record_size) {
  const auto entry = duka::entry_at(path);
  return entry && entry->is_regular && entry->size >= 4 + record_size;
}

}  // namespace

bool range_has_cache(const std::filesystem::path& cache, const HistoryRange& range, bool ticks) {
  if (duka::check_feed_symbol(range.feed)) return false;
  const int64_t step = ticks ? hour_s : day_s;
  // The feed has nothing before 2003 or after tomorrow: the walk stays within that.
  const auto [from_s, to_s] = duka::within_feed_history(
      duka::floor_div(range.start_ms, 1000), duka::floor_div(range.end_ms, 1000), duka::system_now_unix());
  for (int64_t start = duka::floor_div(from_s, step) * step; start <= to_s; start += step) {
    if (ticks) {
      duka::HourSlot s = duka::hour_slot_at(start);
      if (holds_records(duka::tick_file_path(cache, range.feed, s.year, s.month, s.day, s.hour),
                        duka::tick_record_size))
        return true;
    } else {
      duka::DaySlot s = duka::day_slot_at(start);
      if (holds_records(duka::m1_day_file_path(cache, range.feed, s.year, s.month, s.day),
                        duka::m1_record_size))
        return true;
    }
  }
  return false;
}

HistoryRange looking_back(const HistoryRange& range) {
  const bool room = range.start_ms >= INT64_MIN + price_look_back_ms;
  return HistoryRange{range.feed, room ? range.start_ms - price_look_back_ms : INT64_MIN, range.end_ms};
}

std::optional<std::string> naming_text(std::string_view lead, const std::vector<std::string>& symbols,
                                       const std::vector<char>& marked) {
  std::string names;
  for (size_t s = 0; s < symbols.size(); ++s) {
    if (!marked[s]) continue;
    names += names.empty() ? "" : ", ";
    names += symbols[s];
  }
  if (names.empty()) return std::nullopt;
  return std::string(lead) + names;
}

bool duka_recon_available(const std::filesystem::path& cache, const std::vector<HistoryRange>& ranges,
                          const std::string& kind) {
  if (ranges.empty()) return false;
  for (const HistoryRange& range : ranges)
    if (!range_has_cache(cache, looking_back(range), kind == "ticks")) return false;
  return true;
}

}  // namespace lrv::history
