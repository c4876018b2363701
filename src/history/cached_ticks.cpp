#include "history/cached_ticks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "duka/cache_files.h"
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

// Asks for huge pages behind a large list: a year of ticks is hundreds of MiB, and touching it
// page by page costs more than reading the files.
void advise_huge_pages(void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t huge = 2 << 20;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

bool holds_records(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  auto size = std::filesystem::file_size(path, ec);
  return !ec && size > 4;
}

}  // namespace

std::vector<TickPoint> load_cached_ticks(const std::filesystem::path& cache, const std::string& symbol,
                                         int64_t from_ms, int64_t to_ms, const std::atomic<bool>* cancel) {
  // The hours' files and their sizes first, so the list is reserved once.
  struct HourFile {
    int64_t start_s;
    std::filesystem::path path;
  };
  std::vector<HourFile> files;
  uint64_t records = 0;
  const int64_t to_s = duka::floor_div(to_ms, 1000);
  for (int64_t start = duka::floor_div(duka::floor_div(from_ms, 1000), hour_s) * hour_s; start <= to_s;
       start += hour_s) {
    if (cancel && cancel->load()) return {};
    duka::HourSlot slot = duka::hour_slot_at(start);
    auto path = duka::tick_file_path(cache, symbol, slot.year, slot.month, slot.day, slot.hour);
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) continue;
    auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > 4) records += (size - 4) / duka::tick_record_size;
    files.push_back({start, std::move(path)});
  }
  std::vector<TickPoint> ticks;
  ticks.reserve(records);
  advise_huge_pages(ticks.data(), ticks.capacity() * sizeof(TickPoint));
  for (const HourFile& f : files) {
    if (cancel && cancel->load()) return {};
    auto file = duka::read_tick_file(f.path);
    if (!file) continue;
    const int64_t base = f.start_s * 1000;
    for (const duka::Tick& tick : *file.value) {
      int64_t t = base + tick.ms;
      if (t >= from_ms && t <= to_ms) ticks.push_back({t, tick.bid});
    }
  }
  auto by_time = [](const TickPoint& a, const TickPoint& b) { return a.t_ms < b.t_ms; };
  if (!std::is_sorted(ticks.begin(), ticks.end(), by_time))
    std::stable_sort(ticks.begin(), ticks.end(), by_time);
  return ticks;
}

bool duka_recon_available(const std::filesystem::path& cache, const std::vector<HistoryRange>& ranges,
                          const std::string& kind) {
  if (ranges.empty()) return false;
  const bool ticks = kind == "ticks";
  const int64_t step = ticks ? hour_s : day_s;
  // The feed has nothing before 2003 or after tomorrow: the walk stays within that.
  const int64_t last_s = duka::feed_history_end_unix(duka::system_now_unix());
  for (const HistoryRange& range : ranges) {
    if (duka::check_feed_symbol(range.feed)) return false;
    const int64_t to_s = std::min(duka::floor_div(range.end_ms, 1000), last_s);
    const int64_t from_s = std::max(duka::floor_div(range.start_ms, 1000), duka::feed_history_start_unix);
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
