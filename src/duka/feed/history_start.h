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

// The feed's history-start records are pairs of big-endian int64: a period in milliseconds (0 or -1
// ticks, 60000 one-minute candles, 3600000 hours, 86400000 days) and its start in Unix
// milliseconds (the largest int64: none).
inline constexpr std::size_t history_start_record_size = 16;

// An instrument's "metadata/HistoryStart.bi5" as the feed serves it, unpacked: records from byte 0,
// no header. None unless every byte reads as such records.
std::optional<HistoryStart> read_history_start(const std::vector<unsigned char>& body);

// The all-instruments "metadata/HistoryStart.bi5": per instrument a zero byte, a length byte, that
// many bytes of its name, an int64 count and that many records. The block of the instrument whose
// name matches `symbol` (the feed's separators "/" and "." left out, case ignored); none when the
// file does not read so or holds no such block.
std::optional<HistoryStart> read_all_history_starts(const std::vector<unsigned char>& body,
                                                    const std::string& symbol);

// base / symbol / metadata / HistoryStart.bi5, and base / metadata / HistoryStart.bi5.
std::string history_start_url(const std::string& base, const std::string& symbol);
std::string all_history_starts_url(const std::string& base);

}  // namespace lrv::duka
