#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lrv::history {

// The points of a walk whose count is known only at its end, kept compactly until then: each time as
// its step from the one before and each equity as its whole cents (all the answer keeps of it) as
// the change from the one before, 4 bytes a point; a larger step or change, or a value that is not a
// finite number of cents, is kept whole. The points' low is their equity.
class PointLog {
 public:
  void add(int64_t t_ms, double equity);
  uint64_t size() const { return count_; }

  // downsample_equity over the points added.
  std::vector<std::array<double, 3>> buckets() const;

 private:
  static constexpr size_t block_bytes = size_t{1} << 20;
  // The most one point takes: the escape, its kind, a time and a value.
  static constexpr size_t point_bytes = 19;

  void new_block();

  struct Block {
    std::unique_ptr<unsigned char[]> bytes;
    size_t used = 0;
  };
  std::vector<Block> blocks_;
  unsigned char* at_ = nullptr;  // the next free byte of the last block
  unsigned char* end_ = nullptr;
  uint64_t count_ = 0;
  int64_t last_t_ = 0;
  int64_t last_cents_ = 0;
};

}  // namespace lrv::history
