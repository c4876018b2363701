#include "history/trade_scope.h"

namespace lrv::history {

TradeScope trade_scope(const std::optional<std::vector<int64_t>>& members,
                       const std::optional<int32_t>& gmt_offset, const std::optional<std::string>& dst) {
  return TradeScope{members, server_clock(gmt_offset, dst)};
}

Result<PreparedTrades> prepare_in_scope(std::span<const TradeIn> trades, const TradeScope& scope) {
  if (auto bad = check_members(trades, scope.members)) return Error{*bad};
  const std::span<const int64_t> members =
      scope.members ? std::span<const int64_t>(*scope.members) : std::span<const int64_t>();
  if (!scope.clock) return prepare_trades(trades, members);
  return prepare_trades(utc_trades(trades, *scope.clock), members);
}

Result<EquityResult> answer_in_scope(Result<EquityResult> answer, const TradeScope& scope) {
  if (answer.ok() && scope.clock) to_server_times(answer.value().points, *scope.clock);
  return answer;
}

}  // namespace lrv::history
