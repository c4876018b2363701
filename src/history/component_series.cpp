#include "history/component_series.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

#include "history/equity_result.h"
#include "history/m1_csv.h"
#include "history/m1_csv_paths.h"
#include "history/recon_ticks.h"
#include "history/server_clock.h"
#include "history/tick_stream.h"

namespace lrv::history {

namespace {

// The closed plus open P/L of every component at each step of a walk. It values the points the
// sampler keeps, the last point before a step that finds no record open, whose values that step
// compares with the closed sums, and the walk's last point. The caller gives it each step's time
// first through `before`, while the prices are still those of the step before.
struct ComponentWalk {
  const PreparedComponents& prepared;
  ComponentSampler& sampler;
  std::vector<double> closed;
  std::vector<double> last;  // the values of the last point, once settled
  OpenTrades open;
  int64_t open_until = INT64_MIN;  // the latest close of the open records
  uint64_t bars = 0;
  uint64_t points = 0;
  bool last_owed = false;  // the last point was taken with records open and not valued yet
  int64_t last_t = 0;      // the time of the last point

  ComponentWalk(const PreparedComponents& p, ComponentSampler& s)
      : prepared(p), sampler(s), closed(p.component_count, 0.0), last(p.component_count, 0.0) {}

  // A record whose symbol has no price from its open on counts its accrued residual alone.
  void value_open(int64_t t, const std::vector<double>& price, const PriceTimes& at,
                  std::vector<double>& out) const {
    const auto& records = prepared.records;
    std::fill(out.begin(), out.end(), 0.0);
    for (uint32_t i : open.open) {
      const ReconTrade& tr = records[i].trade;
      double move = priced_for(tr, at) ? tr.point_value * (price[tr.symbol] - tr.open_price) : 0.0;
      out[records[i].component] += trade_age(t, tr) * tr.residual + move;
    }
    for (size_t c = 0; c < out.size(); ++c) out[c] = closed[c] + out[c];
  }

  void before(int64_t t, const std::vector<double>& price, const PriceTimes& at) {
    if (!last_owed || open_until > t) return;
    const auto& records = prepared.records;
    for (size_t j = open.next; j < records.size() && records[j].trade.open_ms <= t; ++j)
      if (records[j].trade.close_ms > t) return;
    value_open(last_t, price, at, last);
    last_owed = false;
  }

  void step(int64_t t, const std::vector<double>& price, const PriceTimes& at) {
    const auto& records = prepared.records;
    ++bars;
    const size_t joined = open.next;
    open.advance(records, t, [this](const ComponentRecord& r) { closed[r.component] += r.trade.pl; });
    for (size_t j = joined; j < open.next; ++j) open_until = std::max(open_until, records[j].trade.close_ms);
    if (!open.open.empty()) {
      last_owed = true;
      last_t = t;
      if (sampler.keeps(points)) {
        value_open(t, price, at, last);
        last_owed = false;
        sampler.add(t, last);
      }
      ++points;
      return;
    }
    open_until = INT64_MIN;
    bool changed = points == 0;
    for (size_t c = 0; !changed && c < closed.size(); ++c) changed = !(last[c] == closed[c]);
    if (!changed) return;
    last = closed;
    last_t = t;
    if (sampler.keeps(points)) sampler.add(t, last);
    ++points;
  }

  // After the last step, whose prices still stand: the last point to the sampler.
  void finish(const std::vector<double>& price, const PriceTimes& at) {
    if (points == 0) return;
    if (last_owed) value_open(last_t, price, at, last);
    sampler.finish(points - 1, last_t, last);
  }
};

// Walks the symbols' M1 history files, opened anew; each bar time is one step.
std::optional<std::string> walk_m1_history(const std::vector<std::string>& symbols, const M1Files& files,
                                           ComponentWalk& walk) {
  auto opened = open_m1_readers(symbols, files);
  if (!opened.ok()) return opened.error();
  std::vector<M1CsvReader>& readers = opened.value();
  std::vector<double> price(symbols.size(), 0.0);
  PriceTimes at(symbols.size());
  for (size_t s = 0; s < readers.size(); ++s) at.next_t[s] = next_bar_t(readers[s]);
  while (auto earliest = earliest_bar_time(readers)) {
    const int64_t t = *earliest;
    walk.before(t, price, at);
    for (size_t s = 0; s < readers.size(); ++s) {
      if (readers[s].current && readers[s].current->t_ms == t) {
        price[s] = readers[s].current->close;
        at.price_t[s] = bar_price_t(t);
        parse_m1_csv(readers[s]);
        at.next_t[s] = next_bar_t(readers[s]);
      }
    }
    walk.step(t, price, at);
  }
  walk.finish(price, at);
  return overlong_line(readers);
}

// Walks the symbols' cached ticks over their ranges; each distinct tick time is one step.
std::optional<std::string> walk_cached_ticks(const std::filesystem::path& cache, const PreparedComponents& p,
                                             const std::vector<SymbolRange>& ranges, ComponentWalk& walk) {
  TickMerge ticks(cache, p.symbols, ranges, nullptr);
  ticks.walk([&](int64_t t) { walk.before(t, ticks.price, ticks.at); },
             [&](int64_t t) { walk.step(t, ticks.price, ticks.at); });
  walk.finish(ticks.price, ticks.at);
  return missing_ticks(p.symbols, ranges, ticks);
}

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

ComponentSampler::ComponentSampler(size_t component_count) { out.series.resize(component_count); }

void ComponentSampler::append(int64_t t, const std::vector<double>& values) {
  out.t_ms.push_back(t);
  for (size_t c = 0; c < values.size(); ++c) out.series[c].push_back(round_cents(values[c]));
}

void ComponentSampler::add(int64_t t, const std::vector<double>& values) {
  append(t, values);
  if (out.t_ms.size() < most) return;
  auto halve = [](auto& list) {
    for (size_t i = 0; i < most / 2; ++i) list[i] = list[2 * i];
    list.resize(most / 2);
  };
  halve(out.t_ms);
  for (std::vector<double>& series : out.series) halve(series);
  every_ *= 2;
}

void ComponentSampler::finish(uint64_t index, int64_t t, const std::vector<double>& values) {
  if (!keeps(index) && t != out.t_ms.back()) append(t, values);
}

AnswerJson to_answer(const ComponentSeries& r) {
  return answer_record("t_ms", r.t_ms, "series", r.series, "bars", r.bars);
}

namespace {

std::vector<std::vector<TradeIn>> utc_components(const std::vector<std::vector<TradeIn>>& components,
                                                 const ServerClock& clock) {
  std::vector<std::vector<TradeIn>> out;
  out.reserve(components.size());
  for (const auto& c : components) out.push_back(utc_trades(c, clock));
  return out;
}

Result<ComponentSeries> in_server_clock(Result<ComponentSeries> answer,
                                        const std::optional<ServerClock>& clock) {
  if (answer.ok() && clock) to_server_times(answer.value().t_ms, *clock);
  return answer;
}

}  // namespace

Result<ComponentSeries> reconstruct_components(const std::vector<std::vector<TradeIn>>& components,
                                               const std::optional<std::string>& cache,
                                               const std::optional<std::string>& terminal_exe,
                                               const std::optional<int32_t>& gmt_offset,
                                               const std::optional<std::string>& dst) {
  if (const auto clock = server_clock(gmt_offset, dst))
    return in_server_clock(reconstruct_components(utc_components(components, *clock), cache, terminal_exe),
                           clock);
  auto prepared = prepare_components(components);
  if (!prepared.ok()) return Error{prepared.error()};
  const PreparedComponents& p = prepared.value();
  ComponentSampler sampler(p.component_count);
  ComponentWalk walk(p, sampler);
  if (auto failed = walk_m1_history(p.symbols, {cache.has_value(), terminal_exe}, walk))
    return Error{*failed};
  if (walk.points == 0) return Error{"no overlapping bars between history and trades"};
  sampler.out.bars = walk.bars;
  return std::move(sampler.out);
}

Result<ComponentSeries> duka_reconstruct_components_ticks(const std::filesystem::path& cache,
                                                          const std::vector<std::vector<TradeIn>>& components,
                                                          const std::optional<int32_t>& gmt_offset,
                                                          const std::optional<std::string>& dst) {
  if (const auto clock = server_clock(gmt_offset, dst))
    return in_server_clock(duka_reconstruct_components_ticks(cache, utc_components(components, *clock)),
                           clock);
  auto prepared = prepare_components(components);
  if (!prepared.ok()) return Error{prepared.error()};
  const PreparedComponents& p = prepared.value();
  if (auto bad = check_feed_symbols(p.symbols)) return Error{*bad};
  std::vector<ReconTrade> trades;
  trades.reserve(p.records.size());
  for (const ComponentRecord& r : p.records) trades.push_back(r.trade);
  const std::vector<SymbolRange> ranges = symbol_tick_ranges(p.symbols.size(), trades);
  ComponentSampler sampler(p.component_count);
  ComponentWalk walk(p, sampler);
  if (auto failed = walk_cached_ticks(cache, p, ranges, walk)) return Error{*failed};
  if (walk.points == 0) return Error{"no overlapping ticks between cache and trades"};
  sampler.out.bars = walk.bars;
  return std::move(sampler.out);
}

}  // namespace lrv::history
