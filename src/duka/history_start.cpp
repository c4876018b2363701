#include "duka/history_start.h"

#include <limits>

#include "duka/bi5.h"
#include "duka/feed_address.h"

namespace lrv::duka {

namespace {

// A file holds a pair per timeframe the feed keeps: a few dozen at most.
constexpr uint64_t max_pairs = 4096;

int64_t be_i64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return static_cast<int64_t>(v);
}

std::optional<HistoryStart> read_plain(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < 2 || bytes[0] != 0) return std::nullopt;
  const std::size_t at = 2 + std::size_t{bytes[1]};
  if (bytes.size() < at + 8) return std::nullopt;
  const int64_t count = be_i64(bytes.data() + at);
  if (count < 0 || static_cast<uint64_t>(count) > max_pairs) return std::nullopt;
  if (bytes.size() != at + 8 + static_cast<std::size_t>(count) * 16) return std::nullopt;
  HistoryStart start;
  for (int64_t i = 0; i < count; ++i) {
    const unsigned char* pair = bytes.data() + at + 8 + i * 16;
    const int64_t minutes = be_i64(pair);
    const int64_t ms = be_i64(pair + 8);
    if (ms == std::numeric_limits<int64_t>::max() || ms < 0) continue;
    if (minutes == 0 || minutes == -1)
      start.ticks_ms = start.ticks_ms ? std::min(*start.ticks_ms, ms) : ms;
    else if (minutes == 1)
      start.m1_ms = ms;
  }
  return start;
}

}  // namespace

std::optional<HistoryStart> read_history_start(const std::vector<unsigned char>& body) {
  if (auto plain = read_plain(body)) return plain;
  auto unpacked = lzma_unpack(body, 2 + 255 + 8 + max_pairs * 16);
  if (!unpacked) return std::nullopt;
  return read_plain(*unpacked.value);
}

std::string history_start_url(const std::string& base, const std::string& symbol) {
  return symbol_url(base, symbol) + "metadata/HistoryStart.bi5";
}

}  // namespace lrv::duka
