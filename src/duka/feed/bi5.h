#pragma once

#include <cstddef>
#include <vector>

#include "duka/cache/cache_files.h"
#include "duka/outcome.h"

namespace lrv::duka {

// Bounds that keep a hostile body from exhausting memory. A real hour of
// ticks unpacks to well under a megabyte; 400,000 ticks, over a hundred a
// second for the whole hour, is far more than any hour holds. A day of
// candles holds one record a minute.
inline constexpr uint64_t lzma_memory_limit = 256ull << 20;
inline constexpr std::size_t max_hour_ticks_size = 20 * 400'000;
inline constexpr std::size_t max_day_candles_size = 24 * 1440;

// Unpacks an LZMA-alone (.lzma / .bi5) body of at most `max_size` unpacked
// bytes; errors read "lzma: ...".
Outcome<std::vector<unsigned char>> lzma_unpack(const std::vector<unsigned char>& body,
                                                std::size_t max_size = max_hour_ticks_size);

// 20-byte big-endian tick records: ms, ask, bid (integer prices), ask and
// bid volumes; price = integer / point. A tick with a price of 0 or its ask below its bid fails
// the whole file as damaged.
Outcome<std::vector<Tick>> decode_tick_bi5(const std::vector<unsigned char>& bytes, double point);

// 24-byte big-endian candle records: seconds, open, close, low, high,
// volume. Flat candles without volume are skipped.
Outcome<std::vector<M1Bar>> decode_candle_bi5(const std::vector<unsigned char>& bytes, double point);

}  // namespace lrv::duka
