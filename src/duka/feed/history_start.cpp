#include "duka/feed/history_start.h"

#include <cctype>
#include <limits>

#include "duka/feed/feed_address.h"

namespace lrv::duka {

namespace {

// An instrument keeps a record per period the feed stores: a handful.
constexpr uint64_t max_records = 64;
constexpr int64_t m1_period_ms = 60000;
constexpr int64_t longest_period_ms = int64_t{366} * 86400000;
// No start lies beyond 2100.
constexpr int64_t latest_start_ms = int64_t{4102444800} * 1000;

int64_t be_i64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return static_cast<int64_t>(v);
}

bool tick_period(int64_t period) { return period == 0 || period == -1; }

// Reads `count` records at `p` into `start`; false when one is not a record of the feed's.
bool read_records(const unsigned char* p, uint64_t count, HistoryStart& start) {
  for (uint64_t i = 0; i < count; ++i, p += history_start_record_size) {
    const int64_t period = be_i64(p);
    const int64_t ms = be_i64(p + 8);
    if (!tick_period(period) && (period < 1000 || period > longest_period_ms || period % 1000 != 0))
      return false;
    if (ms == std::numeric_limits<int64_t>::max()) continue;
    if (ms < 0 || ms > latest_start_ms) return false;
    if (tick_period(period))
      start.ticks_ms = start.ticks_ms ? std::min(*start.ticks_ms, ms) : ms;
    else if (period == m1_period_ms)
      start.m1_ms = ms;
  }
  return true;
}

std::string name_key(std::string_view name) {
  std::string key;
  for (char c : name)
    if (c != '/' && c != '.') key.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return key;
}

}  // namespace

std::optional<HistoryStart> read_history_start(const std::vector<unsigned char>& body) {
  const std::size_t count = body.size() / history_start_record_size;
  if (count == 0 || count > max_records || body.size() % history_start_record_size != 0) return std::nullopt;
  HistoryStart start;
  if (!read_records(body.data(), count, start)) return std::nullopt;
  return start;
}

std::optional<HistoryStart> read_all_history_starts(const std::vector<unsigned char>& body,
                                                    const std::string& symbol) {
  const std::string wanted = name_key(symbol);
  std::size_t at = 0;
  while (at < body.size()) {
    if (body.size() - at < 2 || body[at] != 0) return std::nullopt;
    const std::size_t length = body[at + 1];
    at += 2;
    if (body.size() - at < length + 8) return std::nullopt;
    const std::string_view name(reinterpret_cast<const char*>(body.data() + at), length);
    at += length;
    const int64_t count = be_i64(body.data() + at);
    at += 8;
    if (count < 0 || static_cast<uint64_t>(count) > max_records ||
        body.size() - at < static_cast<std::size_t>(count) * history_start_record_size)
      return std::nullopt;
    HistoryStart start;
    if (!read_records(body.data() + at, static_cast<uint64_t>(count), start)) return std::nullopt;
    if (name_key(name) == wanted) return start;
    at += static_cast<std::size_t>(count) * history_start_record_size;
  }
  return std::nullopt;
}

std::string history_start_url(const std::string& base, const std::string& symbol) {
  return symbol_url(base, symbol) + "metadata/HistoryStart.bi5";
}

std::string all_history_starts_url(const std::string& base) { return base + "/metadata/HistoryStart.bi5"; }

}  // namespace lrv::duka
