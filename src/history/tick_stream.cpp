#include "history/tick_stream.h"

#include <algorithm>
#include <iterator>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/calendar.h"
#include "duka/calendar/slots.h"
#include "history/hour_coverage.h"

namespace lrv::history {

namespace {

constexpr int64_t hour_s = 3600;

bool earlier(const TickPoint& a, const TickPoint& b) { return a.t_ms < b.t_ms; }

// The ticks of one hour file with from_ms <= t <= to_ms, sorted by time (equal times keep file order);
// how the file stands. `bytes` is the reading buffer; each file is read once.
HourFile read_hour_ticks(const std::filesystem::path& cache, const std::string& symbol, SymbolRange range,
                         int64_t hour, std::vector<unsigned char>& bytes, std::vector<TickPoint>& out) {
  out.clear();
  const duka::HourSlot slot = duka::hour_slot_at(hour);
  const auto path = duka::tick_file_path(cache, symbol, slot.year, slot.month, slot.day, slot.hour);
  auto records = duka::read_tick_records(path, bytes);
  if (!records) return HourFile::absent;
  const duka::TickRecords& file = *records.value;
  // A doubted empty answer is not yet one: the hour is still to be had.
  if (file.size() == 0 && duka::doubted_file(path, file.image(), file.image_size(), hour + hour_s))
    return HourFile::doubted;
  const int64_t base = hour * 1000;
  out.resize(file.size());
  std::size_t n = 0;
  bool sorted = true;
  int64_t last = INT64_MIN;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const int64_t t = base + file.ms(i);
    if (t < range.from_ms || t > range.to_ms) continue;
    sorted &= t >= last;
    last = t;
    out[n++] = {t, file.bid(i)};
  }
  out.resize(n);
  if (!sorted) std::stable_sort(out.begin(), out.end(), earlier);
  return file.size() > 0 ? HourFile::data : HourFile::empty;
}

}  // namespace

SymbolTicks::SymbolTicks(std::filesystem::path cache, std::string symbol, SymbolRange range)
    : cache_(std::move(cache)), symbol_(std::move(symbol)), range_(range) {
  const WalkHours hours = walk_hours(range);
  first_hour_s_ = next_hour_s_ = hours.first_s;
  last_hour_s_ = hours.last_s;
}

bool SymbolTicks::fill(std::vector<unsigned char>& bytes, const std::atomic<bool>* cancel, bool& cancelled) {
  while (at_ >= ready_.size()) {
    if (next_hour_s_ > last_hour_s_) {
      if (carry_.empty()) return false;
      ready_.swap(carry_);
      carry_.clear();
      at_ = 0;
      continue;
    }
    if (cancel && cancel->load()) {
      cancelled = true;
      return false;
    }
    const int64_t hour = next_hour_s_;
    next_hour_s_ += hour_s;
    hour_files_.push_back(read_hour_ticks(cache_, symbol_, range_, hour, bytes, incoming_));
    if (!carry_.empty()) {
      // Ticks of earlier files come first at equal times.
      merged_.clear();
      std::merge(carry_.begin(), carry_.end(), incoming_.begin(), incoming_.end(),
                 std::back_inserter(merged_), earlier);
      carry_.clear();
      incoming_.swap(merged_);
    }
    release_up_to((hour + hour_s) * 1000);
  }
  return true;
}

std::optional<TickPoint> SymbolTicks::price_before(std::vector<unsigned char>& bytes) {
  if (empty_range()) return std::nullopt;
  // The first hour is read whole, once: its ticks before the range give the price, the others wait
  // for the walk.
  const int64_t first = next_hour_s_;
  next_hour_s_ += hour_s;
  hour_files_.push_back(read_hour_ticks(cache_, symbol_, {INT64_MIN, range_.to_ms}, first, bytes, incoming_));
  const auto inside = std::partition_point(incoming_.begin(), incoming_.end(),
                                           [this](const TickPoint& p) { return p.t_ms < range_.from_ms; });
  std::optional<TickPoint> before;
  if (inside != incoming_.begin()) before = *(inside - 1);
  incoming_.erase(incoming_.begin(), inside);
  release_up_to((first + hour_s) * 1000);
  std::vector<TickPoint> earlier_ticks;
  for (int64_t hour = first - hour_s; !before && hour >= first - price_look_back_ms / 1000; hour -= hour_s) {
    read_hour_ticks(cache_, symbol_, {INT64_MIN, range_.from_ms - 1}, hour, bytes, earlier_ticks);
    if (!earlier_ticks.empty()) before = earlier_ticks.back();
  }
  return before;
}

// Every later file starts at or after the bound, so the ticks before it are in their final order;
// the others wait in the carry.
void SymbolTicks::release_up_to(int64_t bound_ms) {
  auto later = std::partition_point(incoming_.begin(), incoming_.end(),
                                    [bound_ms](const TickPoint& p) { return p.t_ms < bound_ms; });
  carry_.assign(later, incoming_.end());
  incoming_.erase(later, incoming_.end());
  ready_.swap(incoming_);
  at_ = 0;
}

TickMerge::TickMerge(const std::filesystem::path& cache, const std::vector<std::string>& symbols,
                     const std::vector<SymbolRange>& ranges, const std::atomic<bool>* cancel,
                     std::vector<duka::TradingWeek> weeks)
    : price(symbols.size(), 0.0),
      at(symbols.size(), std::move(weeks)),
      has_price(symbols.size(), 0),
      only_(symbols.size()),
      cancel_(cancel) {
  symbols_.reserve(symbols.size());
  size_t with_range = 0;
  for (size_t s = 0; s < symbols.size(); ++s) {
    symbols_.emplace_back(cache, symbols[s], ranges[s]);
    if (symbols_.back().empty_range()) continue;
    ++with_range;
    only_ = s;
    if (cancel_ && cancel_->load()) cancelled_ = true;
    if (cancelled_) continue;
    if (auto before = symbols_.back().price_before(bytes_)) set_price(s, *before);
  }
  if (with_range != 1) only_ = symbols.size();
}

}  // namespace lrv::history
