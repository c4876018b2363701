#include "history/expected_bars.h"

#include <algorithm>

#include "duka/calendar.h"
#include "history/equity_result.h"
#include "history/market_week.h"

namespace lrv::history {

std::vector<SlotRange> expected_slots(const std::vector<TradeSpan>& spans, int64_t slot_ms) {
  std::vector<SlotRange> slots;
  for (const TradeSpan& span : spans)
    for_each_open_part(span.open_ms, span.close_ms, [&](int64_t from, int64_t to) {
      slots.push_back({duka::floor_div(from, slot_ms), duka::floor_div(to - 1, slot_ms)});
    });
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

int64_t slot_count(const std::vector<SlotRange>& ranges) {
  int64_t n = 0;
  for (const SlotRange& r : ranges) n += r.last - r.first + 1;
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
