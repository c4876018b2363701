#pragma once

#include <algorithm>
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

// A .bi5 body unpacked within `bound`, and what the two decoders made of it when it unpacked.
inline std::string bi5_breach(std::size_t bound, const duka::Outcome<std::vector<unsigned char>>& unpacked,
                              const duka::Outcome<std::vector<duka::Tick>>& ticks,
                              const duka::Outcome<std::vector<duka::M1Bar>>& bars) {
  Rules rules;
  if (!unpacked) {
    rules.check(unpacked.error.starts_with("lzma: "),
                "a body that does not unpack gives the decoder's error");
    return rules.broken();
  }
  const std::size_t size = unpacked.value->size();
  rules.check(size <= bound, "a body unpacks within the bound");
  rules.check(ticks ? ticks.value->size() * 20 == size : !ticks.error.empty(),
              "ticks are the 20-byte records of the whole body, or an error");
  rules.check(bars ? bars.value->size() * 24 <= size : !bars.error.empty(),
              "bars are 24-byte records of the body, or an error");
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
