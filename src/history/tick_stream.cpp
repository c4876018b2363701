#include "history/tick_stream.h"

#include <algorithm>
#include <iterator>

#include "duka/cache_files.h"
#include "duka/cache_paths.h"
#include "duka/slots.h"
#include "history/hour_coverage.h"

namespace lrv::history {

namespace {

constexpr int64_t hour_s = 3600;

bool earlier(const TickPoint& a, const TickPoint& b) { return a.t_ms < b.t_ms; }

// The ticks of one hour file with from_ms <= t <= to_ms, sorted by time (equal times keep file order);
// whether the file holds any record (none for a missing or unreadable file). `bytes` is the reading
// buffer.
bool read_hour_ticks(const std::filesystem::path& cache, const std::string& symbol, SymbolRange range,
                     int64_t hour, std::vector<unsigned char>& bytes, std::vector<TickPoint>& out) {
  out.clear();
  const duka::HourSlot slot = duka::hour_slot_at(hour);
  auto records = duka::read_tick_records(
      duka::tick_file_path(cache, symbol, slot.year, slot.month, slot.day, slot.hour), bytes);
  if (!records) return false;
  const duka::TickRecords& file = *records.value;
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
  return file.size() > 0;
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
    hours_with_data_.push_back(read_hour_ticks(cache_, symbol_, range_, hour, bytes, incoming_) ? 1 : 0);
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
                     const std::vector<SymbolRange>& ranges, const std::atomic<bool>* cancel)
    : price(symbols.size(), 0.0), has_price(symbols.size(), 0), only_(symbols.size()), cancel_(cancel) {
  symbols_.reserve(symbols.size());
  size_t with_range = 0;
  for (size_t s = 0; s < symbols.size(); ++s) {
    symbols_.emplace_back(cache, symbols[s], ranges[s]);
    if (symbols_.back().empty_range()) continue;
    ++with_range;
    only_ = s;
  }
  if (with_range != 1) only_ = symbols.size();
}

}  // namespace lrv::history
