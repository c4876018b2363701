#include "history/hour_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "duka/cache_files.h"
#include "duka/cache_paths.h"
#include "duka/calendar.h"
#include "duka/feed_settings.h"
#include "duka/queue_ops.h"
#include "duka/record_bytes.h"
#include "duka/slots.h"
#include "history/equity_result.h"

namespace lrv::history {

namespace {

constexpr int64_t hour_s = 3600;
constexpr int64_t hour_ms = hour_s * 1000;

// The record count of an hour tick file that holds all its records, from its first four bytes and its
// size; no_file for a missing file, one that is not a regular file, or one too short for its count.
uint32_t record_count(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return HourPlan::no_file;
  struct stat info {};
  unsigned char head[4];
  uint32_t count = HourPlan::no_file;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::pread(fd, head, 4, 0) == 4) {
    const uint64_t counted = duka::get_u32(head);
    if (counted <= (static_cast<uint64_t>(info.st_size) - 4) / duka::tick_record_size)
      count = static_cast<uint32_t>(std::min<uint64_t>(counted, HourPlan::no_file - 1));
  }
  ::close(fd);
  return count;
}

struct HourSpan {
  int64_t first;
  int64_t last;
};

}  // namespace

WalkHours walk_hours(SymbolRange range) {
  if (range.to_ms < range.from_ms) return {};
  const duka::UnixSpan span = duka::within_feed_history(
      duka::floor_div(range.from_ms, 1000), duka::floor_div(range.to_ms, 1000), duka::system_now_unix());
  return {duka::floor_div(span.from_unix, hour_s) * hour_s, span.to_unix};
}

bool plan_hours(const std::filesystem::path& cache, const std::string& symbol, SymbolRange range,
                const std::atomic<bool>& cancel, HourPlan& plan) {
  plan = HourPlan{};
  plan.hours = walk_hours(range);
  for (int64_t hour = plan.hours.first_s; hour <= plan.hours.last_s; hour += hour_s) {
    if (cancel.load()) return false;
    const duka::HourSlot s = duka::hour_slot_at(hour);
    const uint32_t count = record_count(duka::tick_file_path(cache, symbol, s.year, s.month, s.day, s.hour));
    plan.records.push_back(count);
    if (count != HourPlan::no_file) plan.record_total += count;
  }
  return true;
}

HourCoverage hour_coverage(const std::vector<ReconTrade>& trades, const std::vector<HourPlan>& plans) {
  std::vector<std::vector<HourSpan>> spans(plans.size());
  for (const ReconTrade& t : trades) {
    if (t.close_ms <= t.open_ms) continue;
    spans[t.symbol].push_back(
        {duka::floor_div(t.open_ms, hour_ms), duka::floor_div(t.close_ms - 1, hour_ms)});
  }
  HourCoverage coverage;
  for (size_t s = 0; s < plans.size(); ++s) {
    std::vector<HourSpan>& list = spans[s];
    std::sort(list.begin(), list.end(),
              [](const HourSpan& a, const HourSpan& b) { return a.first < b.first; });
    const HourPlan& plan = plans[s];
    const int64_t plan_first = duka::floor_div(plan.hours.first_s, hour_s);
    const int64_t plan_last = plan_first + static_cast<int64_t>(plan.records.size()) - 1;
    auto add = [&](HourSpan span) {
      coverage.expected += span.last - span.first + 1;
      for (int64_t h = std::max(span.first, plan_first); h <= std::min(span.last, plan_last); ++h)
        coverage.covered += plan.records[static_cast<size_t>(h - plan_first)] != HourPlan::no_file ? 1 : 0;
    };
    for (size_t i = 0; i < list.size();) {
      HourSpan merged = list[i++];
      while (i < list.size() && list[i].first <= merged.last)
        merged.last = std::max(merged.last, list[i++].last);
      add(merged);
    }
  }
  return coverage;
}

double coverage_pct(const HourCoverage& c) {
  if (c.expected < 1) return 100.0;
  return round_cents(
      std::min(static_cast<double>(c.covered) / static_cast<double>(c.expected) * 100.0, 100.0));
}

}  // namespace lrv::history
