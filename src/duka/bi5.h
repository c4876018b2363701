#pragma once

#include <cstddef>
#include <vector>

#include "duka/cache_files.h"
#include "duka/outcome.h"

namespace lrv::duka {

// Bounds that keep a hostile body from exhausting memory: a real hour file
// unpacks to well under a megabyte.
inline constexpr uint64_t lzma_memory_limit = 256ull << 20;
inline constexpr std::size_t max_unpacked_size = 64u << 20;

// Unpacks an LZMA-alone (.lzma / .bi5) body; errors read "lzma: ...".
Outcome<std::vector<unsigned char>> lzma_unpack(const std::vector<unsigned char>& body,
                                                std::size_t max_size = max_unpacked_size);

// 20-byte big-endian tick records: ms, ask, bid (integer prices), ask and
// bid volumes; price = integer / point.
Outcome<std::vector<Tick>> decode_tick_bi5(const std::vector<unsigned char>& bytes, double point);

// 24-byte big-endian candle records: seconds, open, close, low, high,
// volume. Flat candles without volume are skipped.
Outcome<std::vector<M1Bar>> decode_candle_bi5(const std::vector<unsigned char>& bytes, double point);

}  // namespace lrv::duka
