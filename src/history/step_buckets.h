#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "history/equity_result.h"

namespace lrv::history {

// The buckets of downsample_equity (floor(n / 6000) points, at least 1) over the points of a walk
// whose count n is known only at its end, from an upper bound of it known at its start: the bucket
// sizes from the bound's down to a few below it are made side by side, out of a window of the
// latest points and the lowest equity of each 64 of them. The points' low is their equity.
class StepBuckets {
 public:
  static constexpr size_t sizes_kept = 8;

  explicit StepBuckets(uint64_t most_points);

  void add(int64_t t_ms, double equity) {
    const uint64_t i = count_++;
    window_[i & window_mask_] = {t_ms, equity};
    double& low = block_low_[(i / block_size) & block_mask_];
    low = i % block_size == 0 ? equity : min_of(low, equity);
    if (i == next_close_) close_buckets(i);
  }

  // The points of the walk, when its bucket size was among those kept.
  std::optional<std::vector<std::array<double, 3>>> finish();

 private:
  static constexpr uint64_t block_size = 64;

  struct Timed {
    int64_t t_ms;
    double equity;
  };
  struct Sized {
    uint64_t size;
    uint64_t last;  // the index of the last point of its current bucket
    std::vector<std::array<double, 3>> out;
  };

  void close_buckets(uint64_t i);
  // The lowest equity of the points [first, last], all within the window.
  double lowest(uint64_t first, uint64_t last) const;
  void emit(Sized& sized, uint64_t first, uint64_t last);

  // Rings whose sizes are powers of two, indexed by the point's or block's number masked.
  std::vector<Timed> window_;
  std::vector<double> block_low_;
  uint64_t window_mask_ = 0;
  uint64_t block_mask_ = 0;
  std::vector<Sized> sizes_;
  uint64_t count_ = 0;
  uint64_t next_close_ = 0;
};

}  // namespace lrv::history
