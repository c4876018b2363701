#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace lrv::history {

// A trade's life [open_ms, close_ms).
struct TradeSpan {
  int64_t open_ms;
  int64_t close_ms;
};

// Slots first to last (slot n is [n x slot_ms, (n + 1) x slot_ms)), both included.
struct SlotRange {
  int64_t first;
  int64_t last;
};

// The slots that the spans touch while the market is open (market_week.h), as ascending ranges
// that neither overlap nor touch: the minutes or hours a reconstruction expects data for.
std::vector<SlotRange> expected_slots(const std::vector<TradeSpan>& spans, int64_t slot_ms);

// The number of slots in the ranges.
int64_t slot_count(const std::vector<SlotRange>& ranges);

// The expected slots and those of them that have data.
struct SlotCoverage {
  int64_t covered = 0;
  int64_t expected = 0;
};

// covered / expected in percent with 2 decimals, at most 100 and at most 99.99 while an expected slot
// has no data; 100 when nothing is expected.
double coverage_pct(const SlotCoverage& coverage);

// Counts the expected slots that have data, told the slots with data in ascending order; a slot
// told again, or one before the last told, is not counted again.
class CoveredSlots {
 public:
  explicit CoveredSlots(std::vector<SlotRange> expected) : expected_(std::move(expected)) {}

  void add(int64_t slot) {
    if (slot <= last_) return;
    last_ = slot;
    while (at_ < expected_.size() && expected_[at_].last < slot) ++at_;
    if (at_ < expected_.size() && expected_[at_].first <= slot) ++covered_;
  }
  int64_t covered() const { return covered_; }
  const std::vector<SlotRange>& expected() const { return expected_; }

 private:
  std::vector<SlotRange> expected_;
  size_t at_ = 0;
  int64_t last_ = INT64_MIN;
  int64_t covered_ = 0;
};

}  // namespace lrv::history
