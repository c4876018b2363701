#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "duka/market_week.h"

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

// The slots the spans touch, as ascending ranges that neither overlap nor touch; a span whose close
// is not after its open touches none.
std::vector<SlotRange> touched_slots(const std::vector<TradeSpan>& spans, int64_t slot_ms);

// The slots of the ranges during which the market is open (market_week.h): the minutes or hours a
// reconstruction expects data for. The market opens and closes on whole hours, so a slot of an hour
// or less is open or closed as a whole.
int64_t open_slot_count(const std::vector<SlotRange>& ranges, int64_t slot_ms);

// The expected slots and those of them that have data.
struct SlotCoverage {
  int64_t covered = 0;
  int64_t expected = 0;
};

// covered / expected in percent with 2 decimals, at most 100 and at most 99.99 while an expected slot
// has no data; 100 when nothing is expected.
double coverage_pct(const SlotCoverage& coverage);

// Counts the expected slots (the open ones among the touched) that have data, told the slots with
// data in ascending order; a slot told again, or one before the last told, is not counted again.
class CoveredSlots {
 public:
  CoveredSlots(std::vector<SlotRange> touched, int64_t slot_ms)
      : touched_(std::move(touched)), slot_ms_(slot_ms) {}

  void add(int64_t slot) {
    if (slot <= last_) return;
    last_ = slot;
    while (at_ < touched_.size() && touched_[at_].last < slot) ++at_;
    if (at_ < touched_.size() && touched_[at_].first <= slot && clock_.open_at(slot * slot_ms_)) ++covered_;
  }
  SlotCoverage coverage() const { return {covered_, open_slot_count(touched_, slot_ms_)}; }

 private:
  std::vector<SlotRange> touched_;
  int64_t slot_ms_;
  duka::MarketClock clock_;
  size_t at_ = 0;
  int64_t last_ = INT64_MIN;
  int64_t covered_ = 0;
};

}  // namespace lrv::history
