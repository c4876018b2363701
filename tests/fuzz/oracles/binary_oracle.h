#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "duka/cache/cache_files.h"
#include "duka/feed/bi5.h"
#include "duka/feed/history_start.h"
#include "rules.h"

// The binary readers of the feed and the cache.
namespace lrv::fuzzing {

namespace bi5_rules {

inline uint32_t be_u32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

inline int32_t be_i32(const unsigned char* p) { return static_cast<int32_t>(be_u32(p)); }

// A float as the bits a record holds, so that a NaN volume is compared too.
inline bool same_bits(float value, uint32_t bits) { return std::bit_cast<uint32_t>(value) == bits; }

// Whether every whole 20-byte record (ms, ask, bid, ask volume, bid volume) is a tick the decoder
// takes: both prices other than 0, and the ask at or above the bid.
inline bool ticks_sound(const std::vector<unsigned char>& bytes) {
  for (std::size_t at = 0; at + 20 <= bytes.size(); at += 20) {
    const int32_t ask = be_i32(bytes.data() + at + 4), bid = be_i32(bytes.data() + at + 8);
    if (ask == 0 || bid == 0 || ask < bid) return false;
  }
  return true;
}

// Whether each tick is its record read again, in file order, prices divided by `point`.
inline bool ticks_are_records(const std::vector<unsigned char>& bytes, double point,
                              const std::vector<duka::Tick>& ticks) {
  if (ticks.size() * 20 != bytes.size()) return false;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const unsigned char* p = bytes.data() + 20 * i;
    const duka::Tick& t = ticks[i];
    if (t.ms != be_u32(p) || t.ask != static_cast<double>(be_i32(p + 4)) / point ||
        t.bid != static_cast<double>(be_i32(p + 8)) / point || !same_bits(t.ask_volume, be_u32(p + 12)) ||
        !same_bits(t.bid_volume, be_u32(p + 16)))
      return false;
  }
  return true;
}

// Whether the bars are the 24-byte records (seconds, open, close, low, high, volume) read again, in
// file order, a flat record without volume left out; ms is the seconds (0 below 0) x 1000, at most
// UINT32_MAX.
inline bool bars_are_records(const std::vector<unsigned char>& bytes, double point,
                             const std::vector<duka::M1Bar>& bars) {
  std::size_t next = 0;
  for (std::size_t at = 0; at + 24 <= bytes.size(); at += 24) {
    const unsigned char* p = bytes.data() + at;
    const int32_t seconds = be_i32(p), open = be_i32(p + 4), close = be_i32(p + 8), low = be_i32(p + 12),
                  high = be_i32(p + 16);
    const uint32_t volume = be_u32(p + 20);
    // Both zeros, +0 and -0, are no volume.
    if (open == close && close == low && low == high && (volume & 0x7fffffffu) == 0) continue;
    if (next == bars.size()) return false;
    const duka::M1Bar& b = bars[next++];
    const int64_t ms = std::min<int64_t>(int64_t{std::max(seconds, 0)} * 1000, UINT32_MAX);
    if (b.ms != ms || b.open != static_cast<double>(open) / point ||
        b.high != static_cast<double>(high) / point || b.low != static_cast<double>(low) / point ||
        b.close != static_cast<double>(close) / point || !same_bits(b.volume, volume))
      return false;
  }
  return next == bars.size();
}

}  // namespace bi5_rules

// A .bi5 body unpacked within `bound`, and what the two decoders made of it at `point` when it
// unpacked: each record is read here again.
inline std::string bi5_breach(std::size_t bound, double point,
                              const duka::Outcome<std::vector<unsigned char>>& unpacked,
                              const duka::Outcome<std::vector<duka::Tick>>& ticks,
                              const duka::Outcome<std::vector<duka::M1Bar>>& bars) {
  using namespace bi5_rules;
  Rules rules;
  if (!unpacked) {
    rules.check(unpacked.error.starts_with("lzma: "),
                "a body that does not unpack gives the decoder's error");
    return rules.broken();
  }
  const std::vector<unsigned char>& bytes = *unpacked.value;
  rules.check(bytes.size() <= bound, "a body unpacks within the bound");
  const bool tick_body = bytes.size() % 20 == 0 && ticks_sound(bytes);
  rules.check(ticks ? tick_body : !tick_body && !ticks.error.empty(),
              "ticks are read from whole 20-byte records, each with prices other than 0 and its ask at or "
              "above its bid; any other body gives an error");
  if (ticks) {
    rules.check(std::all_of(ticks.value->begin(), ticks.value->end(),
                            [](const duka::Tick& t) { return t.ask >= t.bid; }),
                "a tick's ask is at or above its bid");
    rules.check(ticks_are_records(bytes, point, *ticks.value),
                "each tick is its record read again: ms, ask, bid, ask volume, bid volume");
  }
  rules.check(bars ? bytes.size() % 24 == 0 : bytes.size() % 24 != 0 && !bars.error.empty(),
              "bars are read from whole 24-byte records; any other body gives an error");
  if (bars)
    rules.check(bars_are_records(bytes, point, *bars.value),
                "each bar is its record read again: seconds, open, close, low, high, volume; a flat one "
                "without volume left out");
  return rules.broken();
}

namespace cache_rules {

inline bool starts(const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& head) {
  return head.size() <= bytes.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

}  // namespace cache_rules

// A cache file read as an hour of ticks and as a day of M1 bars, and whether it is a doubted slot's.
inline std::string cache_files_breach(const std::vector<unsigned char>& bytes,
                                      const duka::Outcome<std::vector<duka::Tick>>& ticks,
                                      const duka::Outcome<std::vector<duka::M1Bar>>& bars, bool doubted) {
  Rules rules;
  rules.check(!doubted || (ticks && ticks.value->empty() && bars && bars.value->empty()),
              "a doubted file reads as no records in both formats");
  rules.check(ticks ? cache_rules::starts(bytes, duka::encode_tick_file(*ticks.value)) : !ticks.error.empty(),
              "ticks read encode back to the bytes they came from, or an error");
  rules.check(bars ? cache_rules::starts(bytes, duka::encode_m1_day_file(*bars.value)) : !bars.error.empty(),
              "bars read encode back to the bytes they came from, or an error");
  return rules.broken();
}

namespace history_rules {

inline int64_t be_i64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return static_cast<int64_t>(v);
}

// Whether some 16-byte record of the whole file has the period and the start.
inline bool holds_record(const std::vector<unsigned char>& bytes, bool ticks, int64_t ms) {
  for (std::size_t at = 0; at + 16 <= bytes.size(); at += 16) {
    const int64_t period = be_i64(bytes.data() + at);
    if (be_i64(bytes.data() + at + 8) != ms) continue;
    if (ticks ? period == 0 || period == -1 : period == 60000) return true;
  }
  return false;
}

inline bool in_range(const std::optional<int64_t>& ms) { return !ms || (*ms >= 0 && *ms <= 4102444800000); }

}  // namespace history_rules

// A history-start file read as one instrument's (`own`) and as the all-instruments file (`all`,
// for some names).
inline std::string history_start_breach(const std::vector<unsigned char>& bytes,
                                        const std::optional<duka::HistoryStart>& own,
                                        const std::vector<std::optional<duka::HistoryStart>>& all) {
  using namespace history_rules;
  Rules rules;
  if (own) {
    rules.check(!bytes.empty() && bytes.size() % 16 == 0, "an instrument's file is 16-byte records");
    rules.check(!own->ticks_ms || holds_record(bytes, true, *own->ticks_ms),
                "the tick start is a tick record's");
    rules.check(!own->m1_ms || holds_record(bytes, false, *own->m1_ms), "the M1 start is a minute record's");
    rules.check(in_range(own->ticks_ms) && in_range(own->m1_ms), "starts lie between 1970 and 2100");
  }
  for (const auto& starts : all) {
    if (!starts) continue;
    rules.check(bytes.size() >= 10 && bytes[0] == 0, "the all-instruments file begins with a block");
    rules.check(in_range(starts->ticks_ms) && in_range(starts->m1_ms), "starts lie between 1970 and 2100");
  }
  return rules.broken();
}

}  // namespace lrv::fuzzing
