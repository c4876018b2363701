#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "duka/calendar/market_week.h"
#include "history/equity_result.h"
#include "history/recon_trades.h"
#include "history/tick_stream.h"
#include "history/trade_scope.h"
#include "lib/result.h"

namespace lrv::history {

// The tick range of each symbol: its smallest open and largest close.
std::vector<SymbolRange> symbol_tick_ranges(size_t symbol_count, const std::vector<ReconTrade>& trades);

// The refusal of the first symbol that cannot name a cache folder.
std::optional<std::string> check_feed_symbols(const std::vector<std::string>& symbols);

// "no ticks in cache for {}" naming every marked symbol, in list order; none when none is marked.
std::optional<std::string> no_ticks_text(const std::vector<std::string>& symbols,
                                         const std::vector<char>& missing);

// After a walk: no_ticks_text of the symbols with a non-empty range that gave no tick.
std::optional<std::string> missing_ticks(const std::vector<std::string>& symbols,
                                         const std::vector<SymbolRange>& ranges, const TickMerge& walked);

// Before a walk: no_ticks_text of the symbols with a non-empty range in which, or in the week before
// which, no hour file holds a record, found from the files' sizes alone.
std::optional<std::string> uncached_symbols(const std::filesystem::path& cache,
                                            const std::vector<std::string>& symbols,
                                            const std::vector<SymbolRange>& ranges);

// Walks the prepared trades over every distinct tick time of the symbols' cached ticks in one read of
// each hour file, valuing the open trades at each step and bucketing the curve as it goes
// (CurveBuckets); the opens and closes before the first tick and the closes after the last one are
// carried at their times. A position is valued only by its symbol's ticks from its open on, worth
// its open value until the first of them (a tick before a range only tells that the symbol is
// cached). The quality is hour_coverage's with the symbols' weeks (the market's when empty). The cancel flag
// is checked before every hour file.
Result<EquityResult> walk_tick_equity(double deposit, const PreparedTrades& prepared,
                                      const std::filesystem::path& cache, const std::atomic<bool>& cancel,
                                      const std::vector<duka::TradingWeek>& weeks = {});

// "duka_reconstruct_ticks": the equity curve of the trades from the cached hour tick files; the
// symbols of `every_day` trade every day of the week; the members and the server clock as
// trade_scope reads them.
Result<EquityResult> duka_reconstruct_ticks(
    double deposit, const std::filesystem::path& cache, std::span<const TradeIn> trades,
    const std::optional<std::vector<std::string>>& every_day = std::nullopt,
    const std::optional<std::vector<int64_t>>& members = std::nullopt,
    const std::optional<int32_t>& gmt_offset = std::nullopt,
    const std::optional<std::string>& dst = std::nullopt);

}  // namespace lrv::history
