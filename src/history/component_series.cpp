#include "history/component_series.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "history/equity_result.h"
#include "history/m1_csv.h"
#include "history/m1_csv_paths.h"
#include "history/recon_ticks.h"
#include "history/tick_cursor.h"

namespace lrv::history {

namespace {

// Closed plus open P/L of every component at each step of a walk.
struct ComponentWalk {
  const PreparedComponents& prepared;
  std::vector<double> closed;
  std::vector<double> floating;
  std::vector<uint32_t> open;
  size_t next = 0;
  uint64_t bars = 0;
  std::vector<int64_t> t_ms;
  std::vector<std::vector<double>> series;

  explicit ComponentWalk(const PreparedComponents& p)
      : prepared(p),
        closed(p.component_count, 0.0),
        floating(p.component_count, 0.0),
        series(p.component_count) {}

  void step(int64_t t, const std::vector<double>& price, const std::vector<char>& has_price) {
    const auto& records = prepared.records;
    ++bars;
    while (next < records.size() && records[next].trade.open_ms <= t)
      open.push_back(static_cast<uint32_t>(next++));
    auto still_open = std::remove_if(open.begin(), open.end(), [&](uint32_t i) {
      if (records[i].trade.close_ms > t) return false;
      closed[records[i].component] += records[i].trade.pl;
      return true;
    });
    open.erase(still_open, open.end());
    if (!open.empty()) {
      std::fill(floating.begin(), floating.end(), 0.0);
      for (uint32_t i : open) {
        const ReconTrade& tr = records[i].trade;
        double span = static_cast<double>(std::max<int64_t>(tr.close_ms - tr.open_ms, 1));
        double age = std::clamp(static_cast<double>(t - tr.open_ms) / span, 0.0, 1.0);
        double move = has_price[tr.symbol] ? tr.point_value * (price[tr.symbol] - tr.open_price) : 0.0;
        floating[records[i].component] += age * tr.residual + move;
      }
      t_ms.push_back(t);
      for (size_t c = 0; c < series.size(); ++c) series[c].push_back(closed[c] + floating[c]);
      return;
    }
    bool changed = t_ms.empty();
    for (size_t c = 0; !changed && c < series.size(); ++c) changed = !(series[c].back() == closed[c]);
    if (!changed) return;
    t_ms.push_back(t);
    for (size_t c = 0; c < series.size(); ++c) series[c].push_back(closed[c]);
  }
};

}  // namespace

Result<PreparedComponents> prepare_components(const std::vector<std::vector<TradeIn>>& components) {
  if (components.empty()) return Error{"no components"};
  PreparedComponents out;
  out.component_count = components.size();
  std::unordered_map<std::string_view, uint32_t> index;
  for (const auto& component : components) {
    for (const TradeIn& t : component) {
      if (index.emplace(t.symbol, static_cast<uint32_t>(out.symbols.size())).second)
        out.symbols.push_back(t.symbol);
    }
  }
  if (out.symbols.empty()) return Error{"no trades"};
  for (uint32_t c = 0; c < components.size(); ++c) {
    for (uint32_t s = 0; s < out.symbols.size(); ++s) {
      std::vector<TradeIn> trades = trades_of_symbol(components[c], out.symbols[s]);
      if (trades.empty()) continue;
      std::optional<double> estimate = estimate_contract_size(trades);
      for (const TradeIn& t : trades) {
        PointValue pv = trade_point_value(t, estimate);
        out.records.push_back(
            {c, {s, t.close_ms, t.open_ms, t.open_price, pv.point_value, pv.residual, t.pl}});
      }
    }
  }
  std::stable_sort(
      out.records.begin(), out.records.end(),
      [](const ComponentRecord& a, const ComponentRecord& b) { return a.trade.open_ms < b.trade.open_ms; });
  return out;
}

ComponentSeries downsample_components(const std::vector<int64_t>& t_ms,
                                      const std::vector<std::vector<double>>& series, uint64_t bars) {
  ComponentSeries out;
  out.bars = bars;
  out.series.resize(series.size());
  const size_t n = t_ms.size();
  if (n == 0) return out;
  const size_t step = n / 40000 == 0 ? 1 : n / 40000;
  auto take = [&](size_t i) {
    out.t_ms.push_back(t_ms[i]);
    for (size_t c = 0; c < series.size(); ++c) out.series[c].push_back(round_cents(series[c][i]));
  };
  size_t last = 0;
  for (size_t i = 0; i < n; i += step) {
    take(i);
    last = i;
  }
  if (t_ms[last] != t_ms[n - 1]) take(n - 1);
  return out;
}

AnswerJson to_answer(const ComponentSeries& r) {
  return answer_record("t_ms", r.t_ms, "series", r.series, "bars", r.bars);
}

Result<ComponentSeries> reconstruct_components(const std::vector<std::vector<TradeIn>>& components) {
  auto prepared = prepare_components(components);
  if (!prepared.ok()) return Error{prepared.error()};
  const PreparedComponents& p = prepared.value();
  auto opened = open_m1_readers(p.symbols);
  if (!opened.ok()) return Error{opened.error()};
  std::vector<M1CsvReader>& readers = opened.value();
  ComponentWalk walk(p);
  std::vector<double> price(p.symbols.size(), 0.0);
  std::vector<char> has_price(p.symbols.size(), 0);
  for (;;) {
    auto earliest = earliest_bar_time(readers);
    if (!earliest) break;
    const int64_t t = *earliest;
    for (size_t s = 0; s < readers.size(); ++s) {
      if (readers[s].current && readers[s].current->t_ms == t) {
        price[s] = readers[s].current->close;
        has_price[s] = 1;
        parse_m1_csv(readers[s]);
      }
    }
    walk.step(t, price, has_price);
  }
  if (walk.t_ms.empty()) return Error{"no overlapping bars between history and trades"};
  return downsample_components(walk.t_ms, walk.series, walk.bars);
}

Result<ComponentSeries> duka_reconstruct_components_ticks(
    const std::filesystem::path& cache, const std::vector<std::vector<TradeIn>>& components) {
  auto prepared = prepare_components(components);
  if (!prepared.ok()) return Error{prepared.error()};
  const PreparedComponents& p = prepared.value();
  std::vector<ReconTrade> trades;
  trades.reserve(p.records.size());
  for (const ComponentRecord& r : p.records) trades.push_back(r.trade);
  auto ticks = load_symbol_ticks(cache, p.symbols, symbol_tick_ranges(p.symbols.size(), trades));
  if (!ticks.ok()) return Error{ticks.error()};
  TickCursors cursors(ticks.value());
  ComponentWalk walk(p);
  int64_t t;
  while (cursors.next_time(t)) {
    cursors.take(t);
    walk.step(t, cursors.price, cursors.has_price);
  }
  if (walk.t_ms.empty()) return Error{"no overlapping ticks between cache and trades"};
  return downsample_components(walk.t_ms, walk.series, walk.bars);
}

}  // namespace lrv::history
