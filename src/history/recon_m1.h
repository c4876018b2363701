#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "duka/calendar/market_week.h"
#include "history/equity_result.h"
#include "history/m1_csv.h"
#include "history/recon_trades.h"
#include "history/trade_scope.h"
#include "lib/result.h"

namespace lrv::history {

// Walks the prepared trades over the bar times of the readers (one per symbol, in symbol order); the
// opens and closes before the first bar and the closes after the last one are carried at their
// times. The quality counts, per symbol, the minutes its own trades touch that have a bar, and those
// without one in its week on days the feed did not answer (CoveredSlots).
struct M1Quality {
  std::vector<duka::TradingWeek> weeks;        // per symbol; the market's week for all when empty
  std::optional<std::filesystem::path> cache;  // the history cache the M1 history files were made from
};
Result<EquityResult> walk_m1_equity(double deposit, const PreparedTrades& prepared,
                                    std::vector<M1CsvReader>& readers, const std::atomic<bool>& cancel,
                                    const M1Quality& quality = {});

// "reconstruct_equity": the equity curve of the trades from the symbols' M1 history files. With the
// cache, the files built from it (feed_m1_dir), where a minute without a bar on a day whose day file
// it holds is one without trading; else the files in the chosen terminal's common folder. The
// symbols of `every_day` trade every day of the week; the members and the server clock as
// trade_scope reads them (a clock only for files made from the UTC cache: a terminal's own files are
// in the server's clock).
Result<EquityResult> reconstruct_equity(
    double deposit, std::span<const TradeIn> trades, const std::optional<std::string>& cache = std::nullopt,
    const std::optional<std::vector<std::string>>& every_day = std::nullopt,
    const std::optional<std::vector<int64_t>>& members = std::nullopt,
    const std::optional<int32_t>& gmt_offset = std::nullopt,
    const std::optional<std::string>& dst = std::nullopt,
    const std::optional<std::string>& terminal_exe = std::nullopt);

}  // namespace lrv::history
