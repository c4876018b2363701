#include "history/recon_trades.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace lrv::history {

namespace {

constexpr double min_move = 1e-9;

}  // namespace

std::vector<std::string> collect_symbols(std::span<const TradeIn> trades) {
  std::vector<std::string> symbols;
  std::unordered_map<std::string_view, uint32_t> seen;
  for (const TradeIn& t : trades) {
    if (seen.emplace(t.symbol, 0).second) symbols.push_back(t.symbol);
  }
  return symbols;
}

std::vector<TradeIn> trades_of_symbol(std::span<const TradeIn> trades, const std::string& symbol) {
  std::vector<TradeIn> out;
  for (const TradeIn& t : trades) {
    if (t.symbol == symbol) out.push_back(t);
  }
  return out;
}

std::optional<double> estimate_contract_size(std::span<const TradeIn> trades) {
  std::vector<double> moves;
  for (const TradeIn& t : trades) {
    double move = std::fabs(t.close_price - t.open_price);
    if (move > min_move) moves.push_back(move);
  }
  if (moves.empty()) return std::nullopt;
  std::sort(moves.begin(), moves.end());
  double threshold = std::max(moves[moves.size() / 4], min_move);
  std::vector<double> values;
  for (const TradeIn& t : trades) {
    double move = t.close_price - t.open_price;
    if (std::fabs(move) >= threshold && t.volume > 0 && t.dir != 0) {
      double value = t.pl / (move * (t.volume * t.dir));
      if (std::isfinite(value)) values.push_back(value);
    }
  }
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::vector<std::optional<double>> symbol_estimates(const std::vector<std::string>& symbols,
                                                    std::span<const TradeIn> trades) {
  std::vector<std::optional<double>> estimates;
  estimates.reserve(symbols.size());
  for (const std::string& s : symbols)
    estimates.push_back(estimate_contract_size(trades_of_symbol(trades, s)));
  return estimates;
}

PointValue trade_point_value(const TradeIn& trade, std::optional<double> estimate) {
  double move = trade.close_price - trade.open_price;
  PointValue out;
  if (estimate && trade.volume > 0 && trade.dir != 0) {
    out.point_value = trade.volume * trade.dir * *estimate;
  } else if (std::fabs(move) > min_move) {
    out.point_value = trade.pl / move;
  }
  out.residual = trade.pl - move * out.point_value;
  return out;
}

std::vector<ReconTrade> build_recon_trades(std::span<const TradeIn> trades,
                                           const std::vector<std::string>& symbols,
                                           const std::vector<std::optional<double>>& estimates) {
  std::unordered_map<std::string_view, uint32_t> index;
  for (uint32_t i = 0; i < symbols.size(); ++i) index.emplace(symbols[i], i);
  std::vector<ReconTrade> out;
  out.reserve(trades.size());
  for (const TradeIn& t : trades) {
    uint32_t s = index.at(t.symbol);
    PointValue pv = trade_point_value(t, estimates[s]);
    out.push_back({s, t.close_ms, t.open_ms, t.open_price, pv.point_value, pv.residual, t.pl});
  }
  return out;
}

void sort_by_open(std::vector<ReconTrade>& trades) {
  std::stable_sort(trades.begin(), trades.end(),
                   [](const ReconTrade& a, const ReconTrade& b) { return a.open_ms < b.open_ms; });
}

PreparedTrades prepare_trades(std::span<const TradeIn> trades, std::span<const int64_t> members) {
  PreparedTrades out;
  out.symbols = collect_symbols(trades);
  if (members.empty()) {
    out.trades = build_recon_trades(trades, out.symbols, symbol_estimates(out.symbols, trades));
  } else {
    std::map<int64_t, std::vector<size_t>> of_member;
    for (size_t i = 0; i < trades.size(); ++i) of_member[members[i]].push_back(i);
    out.trades.resize(trades.size());
    for (const auto& [member, at] : of_member) {
      std::vector<TradeIn> own;
      own.reserve(at.size());
      for (size_t i : at) own.push_back(trades[i]);
      const auto built = build_recon_trades(own, out.symbols, symbol_estimates(out.symbols, own));
      for (size_t k = 0; k < at.size(); ++k) out.trades[at[k]] = built[k];
    }
  }
  sort_by_open(out.trades);
  return out;
}

std::optional<std::string> check_members(std::span<const TradeIn> trades,
                                         const std::optional<std::vector<int64_t>>& members) {
  if (members && members->size() != trades.size()) return "members: one per trade";
  return std::nullopt;
}

}  // namespace lrv::history
