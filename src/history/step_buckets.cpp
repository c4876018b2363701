#include "history/step_buckets.h"

#include <algorithm>
#include <bit>

namespace lrv::history {

StepBuckets::StepBuckets(uint64_t most_points) {
  const uint64_t largest = std::max<uint64_t>(most_points / 6000, 1);
  const uint64_t smallest = largest > sizes_kept ? largest - sizes_kept + 1 : 1;
  for (uint64_t size = smallest; size <= largest; ++size) sizes_.push_back({size, size - 1, {}});
  window_.resize(static_cast<size_t>(std::bit_ceil(largest)));
  window_mask_ = window_.size() - 1;
  // The blocks of a bucket and the one being filled.
  block_low_.resize(static_cast<size_t>(std::bit_ceil(largest / block_size + 2)));
  block_mask_ = block_low_.size() - 1;
  next_close_ = sizes_.front().last;
}

double StepBuckets::lowest(uint64_t first, uint64_t last) const {
  auto point = [&](uint64_t i) { return window_[i & window_mask_].equity; };
  auto block = [&](uint64_t b) { return block_low_[b & block_mask_]; };
  double low = point(first);
  const uint64_t first_whole = (first + block_size - 1) / block_size, last_block = last / block_size;
  if (first_whole >= last_block) {
    for (uint64_t i = first + 1; i <= last; ++i) low = min_of(low, point(i));
    return low;
  }
  for (uint64_t i = first + 1; i < first_whole * block_size; ++i) low = min_of(low, point(i));
  for (uint64_t b = first_whole; b < last_block; ++b) low = min_of(low, block(b));
  // The block of the last point holds the points from its start up to the last one.
  return min_of(low, block(last_block));
}

void StepBuckets::emit(Sized& sized, uint64_t first, uint64_t last) {
  const Timed& end = window_[last & window_mask_];
  sized.out.push_back(
      {static_cast<double>(end.t_ms), round_cents(end.equity), round_cents(lowest(first, last))});
}

void StepBuckets::close_buckets(uint64_t i) {
  next_close_ = UINT64_MAX;
  for (Sized& sized : sizes_) {
    if (sized.last == i) {
      emit(sized, i + 1 - sized.size, i);
      sized.last += sized.size;
    }
    next_close_ = std::min(next_close_, sized.last);
  }
}

std::optional<std::vector<std::array<double, 3>>> StepBuckets::finish() {
  const uint64_t size = std::max<uint64_t>(count_ / 6000, 1);
  for (Sized& sized : sizes_) {
    if (sized.size != size) continue;
    const uint64_t first = sized.last + 1 - sized.size;
    if (first < count_) emit(sized, first, count_ - 1);
    return std::move(sized.out);
  }
  return std::nullopt;
}

}  // namespace lrv::history
