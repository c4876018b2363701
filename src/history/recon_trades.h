#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/arg_records.h"

namespace lrv::history {

// A closed trade prepared for a walk.
struct ReconTrade {
  uint32_t symbol = 0;  // index into the symbol list
  int64_t close_ms = 0;
  int64_t open_ms = 0;
  double open_price = 0;
  double point_value = 0;  // money per price unit, signed by direction
  double residual = 0;     // the part of pl the price move does not explain
  double pl = 0;
};

struct PointValue {
  double point_value = 0;
  double residual = 0;
};

// Distinct symbols in order of first appearance.
std::vector<std::string> collect_symbols(std::span<const TradeIn> trades);

std::vector<TradeIn> trades_of_symbol(std::span<const TradeIn> trades, const std::string& symbol);

// Money value of one price unit for one lot: the median unit value of the trades that moved at
// least the lower quartile of the moves; none without usable trades.
std::optional<double> estimate_contract_size(std::span<const TradeIn> trades);

std::vector<std::optional<double>> symbol_estimates(const std::vector<std::string>& symbols,
                                                    std::span<const TradeIn> trades);

PointValue trade_point_value(const TradeIn& trade, std::optional<double> estimate);

// One ReconTrade per trade, in input order.
std::vector<ReconTrade> build_recon_trades(std::span<const TradeIn> trades,
                                           const std::vector<std::string>& symbols,
                                           const std::vector<std::optional<double>>& estimates);

// Stable sort by open time.
void sort_by_open(std::vector<ReconTrade>& trades);

// The symbols and the sorted trades of one reconstruction.
struct PreparedTrades {
  std::vector<std::string> symbols;
  std::vector<ReconTrade> trades;
};

// With `members` (one per trade: the portfolio member it belongs to), each member's trades of a
// symbol keep an estimate of their own, as its own reconstruction gives them.
PreparedTrades prepare_trades(std::span<const TradeIn> trades, std::span<const int64_t> members = {});

// The refusal of a member list that does not give one member per trade.
std::optional<std::string> check_members(std::span<const TradeIn> trades,
                                         const std::optional<std::vector<int64_t>>& members);

inline const ReconTrade& trade_of(const ReconTrade& trade) { return trade; }

// The open records of a walk over records sorted by open; a record is a ReconTrade, or anything
// whose trade trade_of finds.
struct OpenTrades {
  std::vector<uint32_t> open;
  size_t next = 0;
  int64_t first_close = INT64_MAX;  // the earliest close among the open records

  // One step at time t: the records from next on that have opened by t join, and the open ones that
  // have closed by t leave, each given to on_close in the order of the open list.
  template <class Record, class OnClose>
  void advance(const std::vector<Record>& records, int64_t t, OnClose&& on_close) {
    while (next < records.size() && trade_of(records[next]).open_ms <= t) {
      first_close = std::min(first_close, trade_of(records[next]).close_ms);
      open.push_back(static_cast<uint32_t>(next++));
    }
    if (t < first_close) return;
    first_close = INT64_MAX;
    std::erase_if(open, [&](uint32_t i) {
      if (trade_of(records[i]).close_ms > t) {
        first_close = std::min(first_close, trade_of(records[i]).close_ms);
        return false;
      }
      on_close(records[i]);
      return true;
    });
  }

  // The same over trades, their pl added to closed.
  void advance(const std::vector<ReconTrade>& trades, int64_t t, double& closed) {
    advance(trades, t, [&closed](const ReconTrade& trade) { closed += trade.pl; });
  }
};

// How far a trade has run at t, from 0 at its open to 1 at its close.
inline double trade_age(int64_t t, const ReconTrade& trade) {
  double span = static_cast<double>(std::max<int64_t>(trade.close_ms - trade.open_ms, 1));
  return std::clamp(static_cast<double>(t - trade.open_ms) / span, 0.0, 1.0);
}

}  // namespace lrv::history
