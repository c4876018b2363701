#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/history/history_fixtures.h"

namespace lrv::testing {

// Tuesday 14 November 2023, 16:00 UTC: the first hour of the tick cache.
inline constexpr std::int64_t lane_hour_s = 1'699'977'600;
// Hours of 10,000 ticks each, walked with many trades open: the reconstruction
// takes far longer than a few short calls.
inline constexpr int lane_hours = 120;
inline constexpr int lane_trades = 400;

inline void write_large_tick_cache(const std::filesystem::path& cache) {
  std::vector<std::pair<std::uint32_t, double>> ticks;
  for (std::uint32_t i = 0; i < 10'000; ++i) ticks.push_back({i * 360, 1.0 + (i % 100) * 1e-4});
  for (int h = 0; h < lane_hours; ++h)
    history::testing::write_ticks(cache, "SYNTH", lane_hour_s + std::int64_t{h} * 3600, ticks);
}

// Arguments of "duka_reconstruct_ticks": trades open over the whole cache, and from the start of the
// feed's history (1 January 2003) on, so that the walk also goes through some 180,000 hours without
// a file before the cache's first: it runs far longer than a few short calls however fast its ticks
// are walked.
inline nlohmann::json large_reconstruction(const std::filesystem::path& cache) {
  const std::int64_t open_ms = 1'041'379'200'000;
  const std::int64_t close_ms = (lane_hour_s + std::int64_t{lane_hours} * 3600) * 1000;
  nlohmann::json trades = nlohmann::json::array();
  for (int ticket = 1; ticket <= lane_trades; ++ticket) {
    trades.push_back(nlohmann::json{{"ticket", ticket},
                                    {"symbol", "SYNTH"},
                                    {"dir", 1},
                                    {"volume", 1},
                                    {"open_ms", open_ms},
                                    {"open_price", 1.0},
                                    {"close_ms", close_ms},
                                    {"close_price", 1.01},
                                    {"pl", 100}});
  }
  return {{"deposit", 1000}, {"destDir", cache.string()}, {"trades", std::move(trades)}};
}

inline nlohmann::json sql_statement(const std::string& query, nlohmann::json values) {
  return {{"db", "sqlite:lrv.db"}, {"query", query}, {"values", std::move(values)}};
}

}  // namespace lrv::testing
