#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "history/equity_result.h"

namespace lrv::history {

// The buckets of a curve whose length is known only at its end, kept while it is walked: buckets of
// one point at first, two neighbours joined into one whenever 12,000 are full, so that the memory is
// that of the answer. Each gives the time and equity of its last point and the lowest low; up to
// 11,999 points are kept one to one, more give between 6,000 and 12,000 buckets of a power of two
// points (where a count first would give buckets of floor(n / 6000) points).
class CurveBuckets {
 public:
  CurveBuckets() { full_.reserve(most); }

  void add(int64_t t_ms, double equity, double low) {
    if (filled_ == 0) {
      open_ = {t_ms, equity, low};
    } else {
      open_.t_ms = t_ms;
      open_.equity = equity;
      open_.low = min_of(open_.low, low);
    }
    if (++filled_ == size_) close_bucket();
  }

  uint64_t points() const { return points_ + filled_; }

  // The buckets as the answer writes them, rounded to cents.
  std::vector<std::array<double, 3>> finish() const;

 private:
  static constexpr size_t most = 12'000;

  void close_bucket();

  std::vector<EquityPoint> full_;
  EquityPoint open_;
  uint64_t size_ = 1;
  uint64_t filled_ = 0;
  uint64_t points_ = 0;  // in the full buckets
};

}  // namespace lrv::history
