#pragma once

#include <cstdint>
#include <string>

#include "duka/cache/cache_files.h"

namespace lrv::duka {

// Largest number of price decimals the export writes.
inline constexpr uint32_t max_csv_digits = 17;

// A price as the nearest decimal with exactly `digits` decimals, an exact tie
// going to the even digit; digits 0 writes no decimal point.
void append_fixed(std::string& out, double value, uint32_t digits);

// The volume of a bar line: the ceiling of the volume, 0 when not a number,
// bounded to signed 64 bits, and at least 1.
int64_t bar_volume(float volume);

// "YYYY.MM.DD HH:MM:SS.mmm,bid,ask,,bidvol\n" at local time local_ms.
void append_tick_line(std::string& out, int64_t local_ms, const Tick& tick, uint32_t digits);

// "YYYY.MM.DD HH:MM,open,high,low,close,volume\n" at local time local_ms.
void append_bar_line(std::string& out, int64_t local_ms, const M1Bar& bar, uint32_t digits);

}  // namespace lrv::duka
