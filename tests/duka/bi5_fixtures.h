#pragma once

#include <cstdint>
#include <vector>

namespace lrv::duka::testing {

// The three header forms of an LZMA-alone body.
enum class HeaderForm {
  unknown_size_with_end_marker,
  known_size_with_end_marker,
  known_size_without_end_marker
};

// Packs the bytes with liblzma into an LZMA-alone body of the given form.
std::vector<unsigned char> lzma_pack(const std::vector<unsigned char>& data,
                                     HeaderForm form = HeaderForm::unknown_size_with_end_marker);

// A feed tick record as the feed stores it (integer prices).
struct FeedTick {
  uint32_t ms;
  int32_t ask;
  int32_t bid;
  float ask_volume;
  float bid_volume;
};

// A feed candle record (integer prices, the feed's field order).
struct FeedCandle {
  int32_t seconds;
  int32_t open;
  int32_t close;
  int32_t low;
  int32_t high;
  float volume;
};

// Unpacked feed bytes, big-endian, 20 or 24 bytes a record.
std::vector<unsigned char> tick_bytes(const std::vector<FeedTick>& ticks);
std::vector<unsigned char> candle_bytes(const std::vector<FeedCandle>& candles);

// `count` synthetic ticks spread over an hour.
std::vector<FeedTick> synthetic_ticks(std::size_t count, int32_t base_price);

}  // namespace lrv::duka::testing
