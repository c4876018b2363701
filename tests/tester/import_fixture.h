#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/slots.h"

namespace lrv::testing {

// Writes the hour tick file of the hour that holds `hour_unix`.
inline void put_hour(const std::filesystem::path& cache, const std::string& symbol, std::int64_t hour_unix,
                     const std::vector<duka::Tick>& ticks) {
  auto s = duka::hour_slot_at(hour_unix);
  duka::write_tick_file(duka::tick_file_path(cache, symbol, s.year, s.month, s.day, s.hour), ticks);
}

// Writes the day M1 file of the day that holds `day_unix`.
inline void put_day(const std::filesystem::path& cache, const std::string& symbol, std::int64_t day_unix,
                    const std::vector<duka::M1Bar>& bars) {
  auto s = duka::day_slot_at(day_unix);
  duka::write_m1_day_file(duka::m1_day_file_path(cache, symbol, s.year, s.month, s.day), bars);
}

inline duka::Tick tick_at(std::uint32_t ms, double bid) { return {bid, bid + 0.0002, ms, 1.5f, 2.0f}; }

inline duka::M1Bar bar_at(std::uint32_t ms, double open) {
  return {open, open + 0.001, open - 0.001, open, ms, 7.0f};
}

}  // namespace lrv::testing
