#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "duka/calendar/market_week.h"
#include "history/position_price.h"

namespace lrv::history {

// One tick of a walk: its time and bid.
struct TickPoint {
  int64_t t_ms;
  double bid;
};

// How far before a symbol's range a walk looks for its last price: over the longest holiday and
// weekend together.
constexpr int64_t price_look_back_ms = 7 * 24 * 3'600'000LL;

// How the tick file of an hour stands: missing or unreadable, read with ticks, read without any (the
// feed answered that hour without data), or doubted (duka::doubted_file: an empty answer the download
// has not confirmed).
enum class HourFile : char { absent, data, empty, doubted };

// The tick range of one symbol, both ends included; empty when to_ms < from_ms.
struct SymbolRange {
  int64_t from_ms;
  int64_t to_ms;
};

// The bids of the cached hour tick files of one symbol over its range, in time order (equal times
// keep file order), hour file by hour file: only the hour being walked is held, and the few ticks
// of an odd file that lie past its hour wait for the hours they fall in. Missing or unreadable
// files are passed over.
class SymbolTicks {
 public:
  SymbolTicks(std::filesystem::path cache, std::string symbol, SymbolRange range);

  // Reads hour files until a tick is at hand or none remain; false when none remain. `bytes` is the
  // reading buffer shared by the symbols of a walk. A set cancel flag, seen before a file, stops the
  // reading and sets `cancelled`.
  bool fill(std::vector<unsigned char>& bytes, const std::atomic<bool>* cancel, bool& cancelled);

  // The ticks at hand, when fill answered true: a run of equal times never goes on past them.
  std::span<const TickPoint> at_hand() const { return {ready_.data() + at_, ready_.size() - at_}; }
  const TickPoint& head() const { return ready_[at_]; }
  void pop() { ++at_; }
  void pop_all() { at_ = ready_.size(); }
  bool has_head() const { return at_ < ready_.size(); }
  bool empty_range() const { return first_hour_s_ > last_hour_s_; }

  // From the range's first hour on, how the file of each hour read so far stood.
  int64_t first_hour_s() const { return first_hour_s_; }
  const std::vector<HourFile>& hour_files() const { return hour_files_; }

  // Called once before fill: the last tick before the range, from its first hour file (read then
  // for the walk too) or those of the week before it.
  std::optional<TickPoint> price_before(std::vector<unsigned char>& bytes);

 private:
  void release_up_to(int64_t bound_ms);

  std::filesystem::path cache_;
  std::string symbol_;
  SymbolRange range_;
  int64_t first_hour_s_ = 0;
  int64_t next_hour_s_ = 0;
  int64_t last_hour_s_ = -1;
  std::vector<TickPoint> ready_;
  std::size_t at_ = 0;
  std::vector<TickPoint> incoming_;
  std::vector<TickPoint> carry_;  // ticks read already that belong to later hours
  std::vector<TickPoint> merged_;
  std::vector<HourFile> hour_files_;
};

// The distinct tick times of several symbols together, ascending, with each symbol's latest bid.
class TickMerge {
 public:
  // A symbol whose range is empty gives no tick; one whose range has a tick before it starts with
  // that tick as its price, for the positions priced_for lets it value. The symbols trade in
  // their weeks (the market's when empty). With a cancel flag, the flag is checked before every
  // hour file.
  TickMerge(const std::filesystem::path& cache, const std::vector<std::string>& symbols,
            const std::vector<SymbolRange>& ranges, const std::atomic<bool>* cancel,
            std::vector<duka::TradingWeek> weeks = {});

  // Walks every remaining time: before(t) while the prices are still those of the time before,
  // then step(t) with them taken. False when cancelled.
  template <class Before, class Step>
  bool walk(Before&& before, Step&& step) {
    if (only_ < symbols_.size()) return walk_one(before, step);
    int64_t t = 0;
    while (next_time(t)) {
      before(t);
      take(t);
      step(t);
    }
    return !cancelled_;
  }

  // The one symbol's walk a run at a time, when only one symbol has a range: run(ticks) with the
  // ticks at hand in time order, never splitting a run of equal times; the symbol's price is then
  // the last one's bid. False when cancelled.
  template <class Run>
  bool walk_runs(Run&& run) {
    SymbolTicks& s = symbols_[only_];
    while (!cancelled_ && s.fill(bytes_, cancel_, cancelled_)) {
      const std::span<const TickPoint> ticks = s.at_hand();
      at.next_t[only_] = ticks.front().t_ms;
      run(ticks);
      set_price(only_, ticks.back());
      s.pop_all();
    }
    return !cancelled_;
  }

  // The one symbol with a range, or the symbol count when none or several have.
  size_t only() const { return only_; }

  bool cancelled() const { return cancelled_; }
  const std::vector<SymbolTicks>& symbols() const { return symbols_; }

  std::vector<double> price;
  PriceTimes at;                // the times of the prices and of the next ticks
  std::vector<char> has_price;  // the symbol has a price
  size_t with_price = 0;        // the symbols that have

 private:
  // The earliest time not taken yet; false at the end or once cancelled.
  bool next_time(int64_t& t) {
    if (cancelled_) return false;
    bool any = false;
    for (size_t i = 0; i < symbols_.size(); ++i) {
      SymbolTicks& s = symbols_[i];
      if (!s.has_head() && !s.fill(bytes_, cancel_, cancelled_)) {
        if (cancelled_) return false;
        at.next_t[i] = INT64_MAX;
        continue;
      }
      const int64_t head = s.head().t_ms;
      at.next_t[i] = head;
      if (!any || head < t) {
        t = head;
        any = true;
      }
    }
    return any;
  }

  // Takes every tick of time t (the time next_time answered): the last one's bid becomes its
  // symbol's price.
  void take(int64_t t) {
    for (size_t i = 0; i < symbols_.size(); ++i) {
      SymbolTicks& s = symbols_[i];
      if (!s.has_head() || s.head().t_ms != t) continue;
      TickPoint last;
      do {
        last = s.head();
        s.pop();
      } while (s.has_head() && s.head().t_ms == t);
      set_price(i, last);
      const bool more = s.has_head() || s.fill(bytes_, cancel_, cancelled_);
      at.next_t[i] = more ? s.head().t_ms : INT64_MAX;
    }
  }

  void set_price(size_t i, const TickPoint& tick) {
    price[i] = tick.bid;
    at.price_t[i] = tick.t_ms;
    if (has_price[i]) return;
    has_price[i] = 1;
    ++with_price;
  }

  // The walk of a single symbol with ticks, run by run over the ticks at hand.
  template <class Before, class Step>
  bool walk_one(Before& before, Step& step) {
    return walk_runs([&](std::span<const TickPoint> ticks) {
      for (size_t i = 0; i < ticks.size(); ++i) {
        const int64_t t = ticks[i].t_ms;
        while (i + 1 < ticks.size() && ticks[i + 1].t_ms == t) ++i;
        at.next_t[only_] = t;
        before(t);
        set_price(only_, ticks[i]);
        step(t);
      }
    });
  }

  std::vector<SymbolTicks> symbols_;
  size_t only_;  // the one symbol with a range, or the symbol count when there are others
  std::vector<unsigned char> bytes_;
  const std::atomic<bool>* cancel_;
  bool cancelled_ = false;
};

}  // namespace lrv::history
