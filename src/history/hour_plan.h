#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "history/recon_trades.h"
#include "history/tick_stream.h"

namespace lrv::history {

// The hours a walk reads for a symbol's range: from the start of the first one to `last_s`, cut to
// the feed's history (2003 to the end of tomorrow); none when first_s > last_s.
struct WalkHours {
  int64_t first_s = 0;
  int64_t last_s = -1;
};

WalkHours walk_hours(SymbolRange range);

// The hour tick files of one symbol's walk, known from their record counts alone: per hour from
// hours.first_s, the count of a file the reader accepts, or no_file.
struct HourPlan {
  static constexpr uint32_t no_file = UINT32_MAX;
  WalkHours hours;
  std::vector<uint32_t> records;
  uint64_t record_total = 0;
};

// Reads the first bytes of each hour file of the range; a set cancel flag, checked before every
// file, answers false.
bool plan_hours(const std::filesystem::path& cache, const std::string& symbol, SymbolRange range,
                const std::atomic<bool>& cancel, HourPlan& plan);

// How much of the trades' time the cache holds: the hours that the trades of each symbol span
// ([open, close), the hours of overlapping trades counted once), and those of them whose hour file
// the walk reads.
struct HourCoverage {
  int64_t covered = 0;
  int64_t expected = 0;
};

HourCoverage hour_coverage(const std::vector<ReconTrade>& trades, const std::vector<HourPlan>& plans);

// covered / expected in percent with 2 decimals, at most 100; 100 when nothing is expected.
double coverage_pct(const HourCoverage& coverage);

}  // namespace lrv::history
