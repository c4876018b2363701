#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "duka/calendar/calendar.h"
#include "duka/calendar/market_week.h"

namespace lrv::history {

// The week of each symbol: every day for those named in `every_day`, the market's for the others.
std::vector<duka::TradingWeek> symbol_weeks(const std::vector<std::string>& symbols,
                                            const std::optional<std::vector<std::string>>& every_day);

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

// The slots of the ranges during which an instrument of that week trades (market_week.h). The market
// opens and closes on whole hours, so a slot of an hour or less is open or closed as a whole.
int64_t open_slot_count(const std::vector<SlotRange>& ranges, int64_t slot_ms,
                        duka::TradingWeek week = duka::TradingWeek::market);

// The expected slots and those of them that have data; beside them the slots the feed answered
// empty without the download confirming it, counted as neither missing nor without trading.
struct SlotCoverage {
  int64_t covered = 0;
  int64_t expected = 0;
  int64_t unconfirmed = 0;
};

// covered / expected in percent with 2 decimals, at most 100 and at most 99.99 while an expected slot
// has no data; 100 when nothing is expected.
double coverage_pct(const SlotCoverage& coverage);

// The slots of one symbol a reconstruction expects, told the slots with data (bars) in ascending
// order: every touched slot with data, and every touched slot without data inside the symbol's week
// on a day the feed did not answer (coverage()). A slot told again, or one before the last told, is
// not counted again.
class CoveredSlots {
 public:
  CoveredSlots(std::vector<SlotRange> touched, int64_t slot_ms,
               duka::TradingWeek week = duka::TradingWeek::market)
      : touched_(std::move(touched)), slot_ms_(slot_ms), week_(week), clock_(week) {}

  void add(int64_t slot) {
    if (slot <= last_) return;
    last_ = slot;
    while (at_ < touched_.size() && touched_[at_].last < slot) ++at_;
    if (at_ >= touched_.size() || touched_[at_].first > slot) return;
    ++covered_;
    if (!clock_.open_at(slot * slot_ms_)) return;
    ++open_covered_;
    const int64_t day = duka::floor_div(slot * slot_ms_, day_ms);
    if (by_day_.empty() || by_day_.back().first != day) by_day_.push_back({day, 0});
    ++by_day_.back().second;
  }

  // The count when the feed answered for none of the days (no cache to ask, as for a terminal's M1
  // history), or for the UTC day numbers listed, ascending: a slot without data on such a day is one
  // without trading, and on a day of `doubted_days` (ascending, none answered) an unconfirmed one.
  SlotCoverage coverage(const std::vector<int64_t>& answered_days = {},
                        const std::vector<int64_t>& doubted_days = {}) const;

  const std::vector<SlotRange>& touched() const { return touched_; }

 private:
  static constexpr int64_t day_ms = 86'400'000;

  std::vector<SlotRange> touched_;
  int64_t slot_ms_;
  duka::TradingWeek week_;
  duka::MarketClock clock_;
  size_t at_ = 0;
  int64_t last_ = INT64_MIN;
  int64_t covered_ = 0;
  int64_t open_covered_ = 0;
  std::vector<std::pair<int64_t, int64_t>> by_day_;  // UTC day, its open slots with data

  // Of the listed days, the open touched slots without data.
  int64_t open_without_data(const std::vector<int64_t>& days) const;
};

}  // namespace lrv::history
