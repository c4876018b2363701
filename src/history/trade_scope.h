#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/equity_result.h"
#include "history/recon_trades.h"
#include "history/server_clock.h"
#include "lib/arg_records.h"
#include "lib/result.h"

namespace lrv::history {

// How the trades of one reconstruction are read: the portfolio member of each trade (each keeping
// its own estimates), and the trade server's clock their times are printed in (none: UTC).
struct TradeScope {
  std::optional<std::vector<int64_t>> members;
  std::optional<ServerClock> clock;
};

// The scope of the optional command arguments "members" (one per trade), "gmtOffset" and "dst"
// (server_clock): with a clock the trades meet the UTC cache at their UTC times and the answer's
// times are the server's again.
TradeScope trade_scope(const std::optional<std::vector<int64_t>>& members,
                       const std::optional<int32_t>& gmt_offset, const std::optional<std::string>& dst);

// The prepared trades at their UTC times, each member's own estimates; fails with check_members.
Result<PreparedTrades> prepare_in_scope(std::span<const TradeIn> trades, const TradeScope& scope);

// The answer's times in the scope's clock.
Result<EquityResult> answer_in_scope(Result<EquityResult> answer, const TradeScope& scope);

}  // namespace lrv::history
