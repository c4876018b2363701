#include "history/point_log.h"

#include <cmath>
#include <cstring>

#include "history/equity_result.h"

namespace lrv::history {

namespace {

// Up to 2^50 cents, cents / 100 rounds back to the cents: it is round_cents of the equity.
constexpr double most_cents = 1125899906842624.0;

unsigned char* put_varint(unsigned char* at, uint64_t v) {
  while (v >= 0x80) {
    *at++ = static_cast<unsigned char>(v | 0x80);
    v >>= 7;
  }
  *at++ = static_cast<unsigned char>(v);
  return at;
}

struct Reader {
  const unsigned char* at;

  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      const unsigned char b = *at++;
      v |= uint64_t{b & 0x7Fu} << shift;
      if (b < 0x80) return v;
    }
  }
};

}  // namespace

void PointLog::new_block() {
  if (!blocks_.empty()) blocks_.back().used = static_cast<size_t>(at_ - blocks_.back().bytes.get());
  blocks_.push_back({std::make_unique_for_overwrite<unsigned char[]>(block_bytes), 0});
  at_ = blocks_.back().bytes.get();
  end_ = at_ + block_bytes;
}

void PointLog::add(int64_t t_ms, double equity) {
  if (static_cast<size_t>(end_ - at_) < point_bytes) new_block();
  at_ = put_varint(at_, static_cast<uint64_t>(t_ms) - static_cast<uint64_t>(last_t_));
  last_t_ = t_ms;
  const double cents = std::round(equity * 100.0);
  if (std::fabs(cents) <= most_cents) {
    const int64_t whole = static_cast<int64_t>(cents);
    const int64_t change = whole - last_cents_;
    const uint64_t zigzag = (static_cast<uint64_t>(change) << 1) ^ static_cast<uint64_t>(change >> 63);
    at_ = put_varint(at_, zigzag << 1);
    last_cents_ = whole;
  } else {
    at_ = put_varint(at_, 1);
    std::memcpy(at_, &equity, sizeof equity);
    at_ += sizeof equity;
  }
  ++count_;
}

std::vector<std::array<double, 3>> PointLog::buckets() const {
  EquityBuckets out(static_cast<size_t>(count_));
  int64_t t = 0;
  int64_t cents = 0;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    Reader r{blocks_[b].bytes.get()};
    const unsigned char* end = b + 1 == blocks_.size() ? at_ : r.at + blocks_[b].used;
    while (r.at < end) {
      t = static_cast<int64_t>(static_cast<uint64_t>(t) + r.varint());
      const uint64_t code = r.varint();
      double equity;
      if (code & 1) {
        std::memcpy(&equity, r.at, sizeof equity);
        r.at += sizeof equity;
      } else {
        const uint64_t zigzag = code >> 1;
        cents += static_cast<int64_t>((zigzag >> 1) ^ (~(zigzag & 1) + 1));
        equity = static_cast<double>(cents) / 100.0;
      }
      out.add({t, equity, equity});
    }
  }
  return out.finish();
}

}  // namespace lrv::history
