#include "history/expected_bars.h"

#include <algorithm>

#include "duka/calendar.h"
#include "history/equity_result.h"

namespace lrv::history {

namespace {

// Times are taken within some 35,000 years of 1970, where every slot and week bound is a number.
constexpr int64_t furthest_ms = int64_t{1} << 50;

}  // namespace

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

int64_t open_slot_count(const std::vector<SlotRange>& ranges, int64_t slot_ms) {
  int64_t n = 0;
  for (const SlotRange& r : ranges)
    n += duka::open_ms_within(r.first * slot_ms, (r.last + 1) * slot_ms) / slot_ms;
  return n;
}

double coverage_pct(const SlotCoverage& c) {
  if (c.expected < 1) return 100.0;
  const double pct =
      round_cents(std::min(static_cast<double>(c.covered) / static_cast<double>(c.expected) * 100.0, 100.0));
  // A gap too small for two decimals still keeps the figure under 100.
  return c.covered < c.expected ? std::min(pct, 99.99) : pct;
}

}  // namespace lrv::history
