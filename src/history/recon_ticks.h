#pragma once

#include <atomic>
#include <filesystem>
#include <span>
#include <vector>

#include "history/cached_ticks.h"
#include "history/equity_result.h"
#include "history/recon_trades.h"
#include "lib/result.h"

namespace lrv::history {

// The tick range of each symbol: its smallest open and largest close.
struct SymbolRange {
  int64_t from_ms;
  int64_t to_ms;
};
std::vector<SymbolRange> symbol_tick_ranges(size_t symbol_count, const std::vector<ReconTrade>& trades);

// Loads every symbol's ticks over its range cut to the feed's history (2003 to the end of
// tomorrow); fails with "no ticks in cache for {}" for the first symbol with a non-empty range
// and no tick, and with "cancelled" once `cancel` (when given) is set.
Result<std::vector<std::vector<TickPoint>>> load_symbol_ticks(const std::filesystem::path& cache,
                                                              const std::vector<std::string>& symbols,
                                                              const std::vector<SymbolRange>& ranges,
                                                              const std::atomic<bool>* cancel = nullptr);

// Walks the prepared trades over every distinct tick time of the lists (one per symbol).
Result<EquityResult> walk_tick_equity(double deposit, const PreparedTrades& prepared,
                                      const std::vector<std::vector<TickPoint>>& ticks,
                                      const std::atomic<bool>& cancel);

// "duka_reconstruct_ticks": the equity curve of the trades from the cached hour tick files.
Result<EquityResult> duka_reconstruct_ticks(double deposit, const std::filesystem::path& cache,
                                            std::span<const TradeIn> trades);

}  // namespace lrv::history
