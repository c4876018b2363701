#include "history/hour_coverage.h"

#include <algorithm>

#include "duka/calendar.h"
#include "duka/feed_settings.h"
#include "duka/queue_ops.h"
#include "history/equity_result.h"

namespace lrv::history {

namespace {

constexpr int64_t hour_s = 3600;
constexpr int64_t hour_ms = hour_s * 1000;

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

HourCoverage hour_coverage(const std::vector<ReconTrade>& trades, const std::vector<HourFiles>& files) {
  std::vector<std::vector<HourSpan>> spans(files.size());
  for (const ReconTrade& t : trades) {
    if (t.close_ms <= t.open_ms) continue;
    spans[t.symbol].push_back(
        {duka::floor_div(t.open_ms, hour_ms), duka::floor_div(t.close_ms - 1, hour_ms)});
  }
  HourCoverage coverage;
  for (size_t s = 0; s < files.size(); ++s) {
    std::vector<HourSpan>& list = spans[s];
    std::sort(list.begin(), list.end(),
              [](const HourSpan& a, const HourSpan& b) { return a.first < b.first; });
    const HourFiles& plan = files[s];
    const int64_t plan_first = duka::floor_div(plan.hours.first_s, hour_s);
    const int64_t plan_last = plan_first + static_cast<int64_t>(plan.read.size()) - 1;
    auto add = [&](HourSpan span) {
      coverage.expected += span.last - span.first + 1;
      for (int64_t h = std::max(span.first, plan_first); h <= std::min(span.last, plan_last); ++h)
        coverage.covered += plan.read[static_cast<size_t>(h - plan_first)];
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
