#include "history/curve_buckets.h"

namespace lrv::history {

void CurveBuckets::close_bucket() {
  full_.push_back(open_);
  points_ += filled_;
  filled_ = 0;
  if (full_.size() < most) return;
  for (size_t i = 0; i < most / 2; ++i) {
    const EquityPoint& a = full_[2 * i];
    const EquityPoint& b = full_[2 * i + 1];
    full_[i] = {b.t_ms, b.equity, min_of(a.low, b.low)};
  }
  full_.resize(most / 2);
  size_ *= 2;
}

std::vector<std::array<double, 3>> CurveBuckets::finish() const {
  std::vector<std::array<double, 3>> out;
  out.reserve(full_.size() + 1);
  auto put = [&out](const EquityPoint& p) {
    out.push_back({static_cast<double>(p.t_ms), round_cents(p.equity), round_cents(p.low)});
  };
  for (const EquityPoint& p : full_) put(p);
  if (filled_ > 0) put(open_);
  return out;
}

}  // namespace lrv::history
