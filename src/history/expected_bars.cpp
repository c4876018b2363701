#include "history/expected_bars.h"

#include <algorithm>

#include "duka/calendar/calendar.h"
#include "history/equity_result.h"

namespace lrv::history {

namespace {

// Times are taken within some 35,000 years of 1970, where every slot and week bound is a number.
constexpr int64_t furthest_ms = int64_t{1} << 50;

}  // namespace

std::vector<duka::TradingWeek> symbol_weeks(const std::vector<std::string>& symbols,
                                            const std::optional<std::vector<std::string>>& every_day) {
  std::vector<duka::TradingWeek> weeks;
  for (const std::string& symbol : symbols) {
    const bool daily =
        every_day && std::find(every_day->begin(), every_day->end(), symbol) != every_day->end();
    weeks.push_back(daily ? duka::TradingWeek::every_day : duka::TradingWeek::market);
  }
  return weeks;
}

std::vector<SlotRange> touched_slots(const std::vector<TradeSpan>& spans, int64_t slot_ms) {
  std::vector<SlotRange> slots;
  for (const TradeSpan& span : spans) {
    const int64_t open = std::clamp(span.open_ms, -furthest_ms, furthest_ms);
    const int64_t close = std::clamp(span.close_ms, -furthest_ms, furthest_ms);
    if (open < close) slots.push_back({duka::floor_div(open, slot_ms), duka::floor_div(close - 1, slot_ms)});
  }
  std::sort(slots.begin(), slots.end(),
            [](const SlotRange& a, const SlotRange& b) { return a.first < b.first; });
  std::vector<SlotRange> merged;
  for (const SlotRange& s : slots) {
    if (!merged.empty() && s.first <= merged.back().last + 1)
      merged.back().last = std::max(merged.back().last, s.last);
    else
      merged.push_back(s);
  }
  return merged;
}

int64_t open_slot_count(const std::vector<SlotRange>& ranges, int64_t slot_ms, duka::TradingWeek week) {
  int64_t n = 0;
  for (const SlotRange& r : ranges)
    n += duka::open_ms_within(week, r.first * slot_ms, (r.last + 1) * slot_ms) / slot_ms;
  return n;
}

int64_t CoveredSlots::open_without_data(const std::vector<int64_t>& days) const {
  int64_t without_data = 0;
  auto counted = by_day_.begin();
  size_t r = 0;
  for (int64_t day : days) {
    const int64_t from = day * day_ms, to = from + day_ms;
    while (r < touched_.size() && (touched_[r].last + 1) * slot_ms_ <= from) ++r;
    int64_t open = 0;
    for (size_t i = r; i < touched_.size() && touched_[i].first * slot_ms_ < to; ++i)
      open += duka::open_ms_within(week_, std::max(touched_[i].first * slot_ms_, from),
                                   std::min((touched_[i].last + 1) * slot_ms_, to)) /
              slot_ms_;
    while (counted != by_day_.end() && counted->first < day) ++counted;
    const int64_t with_data = counted != by_day_.end() && counted->first == day ? counted->second : 0;
    without_data += open - with_data;
  }
  return without_data;
}

SlotCoverage CoveredSlots::coverage(const std::vector<int64_t>& answered_days,
                                    const std::vector<int64_t>& doubted_days) const {
  const int64_t unconfirmed = open_without_data(doubted_days);
  const int64_t missing = open_slot_count(touched_, slot_ms_, week_) - open_covered_ -
                          open_without_data(answered_days) - unconfirmed;
  return {covered_, covered_ + missing, unconfirmed};
}

double coverage_pct(const SlotCoverage& c) {
  if (c.expected < 1) return 100.0;
  const double pct =
      round_cents(std::min(static_cast<double>(c.covered) / static_cast<double>(c.expected) * 100.0, 100.0));
  // A gap too small for two decimals still keeps the figure under 100.
  return c.covered < c.expected ? std::min(pct, 99.99) : pct;
}

}  // namespace lrv::history
