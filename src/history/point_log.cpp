#include "history/point_log.h"

#include <cmath>
#include <cstring>

#include "history/equity_result.h"

namespace lrv::history {

namespace {

// Up to 2^50 cents, cents / 100 rounds back to the cents: it is round_cents of the equity.
constexpr double most_cents = 1125899906842624.0;

// A point is mostly 4 bytes: the time's step (below `escape`) and the change of cents, each 16 bits;
// any other is `escape`, a kind (whole cents or a raw double), the time and the value, 8 bytes each.
constexpr uint16_t escape = 0xFFFF;
constexpr unsigned char whole_cents = 0;
constexpr unsigned char raw_double = 1;

template <class T>
T take(const unsigned char*& at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  at += sizeof v;
  return v;
}

template <class T>
void put(unsigned char*& at, T v) {
  std::memcpy(at, &v, sizeof v);
  at += sizeof v;
}

}  // namespace

void PointLog::new_block() {
  if (!blocks_.empty()) blocks_.back().used = static_cast<size_t>(at_ - blocks_.back().bytes.get());
  blocks_.push_back({std::make_unique_for_overwrite<unsigned char[]>(block_bytes), 0});
  at_ = blocks_.back().bytes.get();
  end_ = at_ + block_bytes;
}

void PointLog::add(int64_t t_ms, double equity) {
  if (static_cast<size_t>(end_ - at_) < point_bytes) new_block();
  const uint64_t step = static_cast<uint64_t>(t_ms) - static_cast<uint64_t>(last_t_);
  const double cents = std::round(equity * 100.0);
  const bool whole = std::fabs(cents) <= most_cents;
  const int64_t value = whole ? static_cast<int64_t>(cents) : 0;
  const int64_t change = value - last_cents_;
  if (whole && step < escape && change >= INT16_MIN && change <= INT16_MAX) {
    put(at_, static_cast<uint16_t>(step));
    put(at_, static_cast<int16_t>(change));
  } else {
    put(at_, escape);
    put(at_, whole ? whole_cents : raw_double);
    put(at_, t_ms);
    if (whole)
      put(at_, value);
    else
      put(at_, equity);
  }
  last_t_ = t_ms;
  if (whole) last_cents_ = value;
  ++count_;
}

std::vector<std::array<double, 3>> PointLog::buckets() const {
  EquityBuckets out(static_cast<size_t>(count_));
  int64_t t = 0;
  int64_t cents = 0;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    const unsigned char* at = blocks_[b].bytes.get();
    const unsigned char* end = b + 1 == blocks_.size() ? at_ : at + blocks_[b].used;
    while (at < end) {
      const uint16_t step = take<uint16_t>(at);
      double equity;
      if (step != escape) {
        t = static_cast<int64_t>(static_cast<uint64_t>(t) + step);
        cents += take<int16_t>(at);
        equity = static_cast<double>(cents) / 100.0;
      } else {
        const unsigned char kind = take<unsigned char>(at);
        t = take<int64_t>(at);
        if (kind == whole_cents) {
          cents = take<int64_t>(at);
          equity = static_cast<double>(cents) / 100.0;
        } else {
          equity = take<double>(at);
        }
      }
      out.add({t, equity, equity});
    }
  }
  return out.finish();
}

}  // namespace lrv::history
