#include "history/hour_coverage.h"

#include <algorithm>

#include "duka/calendar/calendar.h"
#include "duka/calendar/feed_span.h"

namespace lrv::history {

namespace {

constexpr int64_t hour_s = 3600;
constexpr int64_t hour_ms = hour_s * 1000;

}  // namespace

WalkHours walk_hours(SymbolRange range) {
  if (range.to_ms < range.from_ms) return {};
  const duka::UnixSpan span = duka::within_feed_history(
      duka::floor_div(range.from_ms, 1000), duka::floor_div(range.to_ms, 1000), duka::system_now_unix());
  return {duka::floor_div(span.from_unix, hour_s) * hour_s, span.to_unix};
}

SlotCoverage hour_coverage(const std::vector<ReconTrade>& trades, const std::vector<HourFiles>& files,
                           const std::vector<duka::TradingWeek>& weeks) {
  std::vector<std::vector<TradeSpan>> spans(files.size());
  for (const ReconTrade& t : trades) spans[t.symbol].push_back({t.open_ms, t.close_ms});
  SlotCoverage coverage;
  for (size_t s = 0; s < files.size(); ++s) {
    const duka::TradingWeek week = weeks.empty() ? duka::TradingWeek::market : weeks[s];
    const std::vector<SlotRange> touched = touched_slots(spans[s], hour_ms);
    // Hours the walk read no file for are expected in the week; the others as their files say.
    coverage.expected += open_slot_count(touched, hour_ms, week);
    const HourFiles& plan = files[s];
    const int64_t plan_first = duka::floor_div(plan.hours.first_s, hour_s);
    const int64_t plan_last = plan_first + static_cast<int64_t>(plan.files.size()) - 1;
    duka::MarketClock clock(week);
    for (const SlotRange& r : touched)
      for (int64_t h = std::max(r.first, plan_first); h <= std::min(r.last, plan_last); ++h) {
        const bool open = clock.open_at(h * hour_ms);
        const HourFile file = plan.files[static_cast<size_t>(h - plan_first)];
        const bool traded = file == HourFile::data || (file == HourFile::absent && open);
        coverage.expected += (traded ? 1 : 0) - (open ? 1 : 0);
        coverage.covered += file == HourFile::data ? 1 : 0;
        coverage.unconfirmed += file == HourFile::doubted ? 1 : 0;
      }
  }
  return coverage;
}

}  // namespace lrv::history
