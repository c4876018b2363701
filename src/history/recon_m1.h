#pragma once

#include <atomic>
#include <span>
#include <vector>

#include "history/equity_result.h"
#include "history/m1_csv.h"
#include "history/recon_trades.h"
#include "lib/result.h"

namespace lrv::history {

// Walks the prepared trades over the bar times of the readers (one per symbol, in symbol order); the
// opens and closes before the first bar and the closes after the last one are carried at their
// times. The quality counts, per symbol, the minutes its own trades touch while the market is open
// (expected_bars.h), and those of them that have a bar.
Result<EquityResult> walk_m1_equity(double deposit, const PreparedTrades& prepared,
                                    std::vector<M1CsvReader>& readers, const std::atomic<bool>& cancel);

// "reconstruct_equity": the equity curve of the trades from the symbols' M1 history files.
Result<EquityResult> reconstruct_equity(double deposit, std::span<const TradeIn> trades);

}  // namespace lrv::history
