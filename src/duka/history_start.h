#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lrv::duka {

// The feed's own record of where an instrument's history starts, in Unix milliseconds.
struct HistoryStart {
  std::optional<int64_t> ticks_ms;
  std::optional<int64_t> m1_ms;
};

// "metadata/HistoryStart.bi5" as the feed serves it, plain or LZMA-alone packed. Big-endian: a
// zero byte, a length byte and that many bytes of the symbol's name, an int64 count, then count
// pairs of int64: a timeframe in minutes (0 or -1 ticks, 1 one-minute candles) and a start in
// milliseconds (the largest int64: none). None when the bytes do not read so.
std::optional<HistoryStart> read_history_start(const std::vector<unsigned char>& body);

// base / symbol / metadata / HistoryStart.bi5.
std::string history_start_url(const std::string& base, const std::string& symbol);

}  // namespace lrv::duka
