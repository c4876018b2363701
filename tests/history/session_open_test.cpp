// A position opened at a session's first tick: the tester fills it at the first tick after the
// market reopened and the report gives the time in whole seconds, so the open lies a moment before
// that tick. Both reconstructions, the portfolio's and the components' series must value it only by
// prices from its open on, never by the last price before the close. Measured against an oracle
// that looks every price up in the generated ticks themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "history/component_series.h"
#include "history/m1_prepare.h"
#include "history/recon_m1.h"
#include "history/recon_ticks.h"
#include "history_fixtures.h"

namespace lrv::history {
namespace {

using testing::CommonFolder;
using testing::DayBar;
using testing::TempFolder;
using testing::trade;
using testing::utc_ms;

constexpr int64_t second = 1000, minute = 60 * second, hour = 60 * minute, day = 24 * hour;
constexpr double deposit = 10'000;

struct Tick {
  int64_t t;
  double bid;
};
using Ticks = std::map<std::string, std::vector<Tick>>;

double round_to(double x, int digits) {
  const double scale = std::pow(10.0, digits);
  return std::round(x * scale) / scale;
}

// Ticks from `from` (the first exactly there) to before `to`, one to four seconds apart, a random
// walk from `bid`.
std::vector<Tick> session(std::mt19937_64& rng, int64_t from, int64_t to, double bid, double step,
                          int digits) {
  std::uniform_int_distribution<int64_t> gap(1000, 4000);
  std::normal_distribution<double> move(0, step);
  std::vector<Tick> ticks;
  for (int64_t t = from; t < to; t += gap(rng)) {
    ticks.push_back({t, round_to(bid, digits)});
    bid += move(rng);
  }
  return ticks;
}

// The ticks as hour tick files, and as day M1 files of the minutes that have ticks.
void write_cache(const std::filesystem::path& cache, const Ticks& all) {
  for (const auto& [symbol, ticks] : all) {
    std::map<int64_t, std::vector<std::pair<uint32_t, double>>> hours;
    std::map<int64_t, std::vector<DayBar>> days;
    for (const Tick& k : ticks) {
      hours[k.t / hour].push_back({static_cast<uint32_t>(k.t % hour), k.bid});
      std::vector<DayBar>& bars = days[k.t / day];
      const uint32_t at = static_cast<uint32_t>(k.t % day / minute * minute);
      if (bars.empty() || bars.back().ms != at) {
        bars.push_back({at, k.bid, k.bid, k.bid, k.bid});
        continue;
      }
      bars.back().high = std::max(bars.back().high, k.bid);
      bars.back().low = std::min(bars.back().low, k.bid);
      bars.back().close = k.bid;
    }
    for (const auto& [h, list] : hours) testing::write_ticks(cache, symbol, h * 3600, list);
    for (const auto& [d, bars] : days) testing::write_day_bars(cache, symbol, d * 86400, bars);
  }
}

// The first tick at or after t.
const Tick& tick_at_or_after(const std::vector<Tick>& ticks, int64_t t) {
  return *std::lower_bound(ticks.begin(), ticks.end(), t, [](const Tick& k, int64_t x) { return k.t < x; });
}

// A position of `lots` x `contract` units from `open` for `held`, filled at the bids of the first
// ticks at or after its open and its close, its result worked out from them.
TradeIn position(const std::string& symbol, const std::vector<Tick>& ticks, double dir, double lots,
                 double contract, int64_t open, int64_t held) {
  const double open_price = tick_at_or_after(ticks, open).bid;
  const double close_price = tick_at_or_after(ticks, open + held).bid;
  return trade(symbol, dir, lots, open, open_price, open + held, close_price,
               (close_price - open_price) * dir * lots * contract);
}

double money_per_unit(const TradeIn& t) { return t.pl / (t.close_price - t.open_price); }

struct Figures {
  double max_dd = 0;
  double min_equity = 1.7976931348623157e308;
  double peak = -1.7976931348623157e308;

  void add(double equity, double low) {
    peak = std::max(peak, equity);
    max_dd = std::max(max_dd, peak - low);
    min_equity = std::min(min_equity, low);
  }
};

// The last bid of a symbol at or before t that lies at or after the open, when there is one.
const Tick* price_since_open(const std::vector<Tick>& ticks, int64_t open, int64_t t) {
  auto after =
      std::upper_bound(ticks.begin(), ticks.end(), t, [](int64_t x, const Tick& k) { return x < k.t; });
  if (after == ticks.begin() || (after - 1)->t < open) return nullptr;
  return &*(after - 1);
}

bool is_open(const TradeIn& t, int64_t at) { return t.open_ms <= at && at < t.close_ms; }

// The value at t of a position: its move since its open at the last tick from its open on, nothing
// before that tick.
double tick_value(const TradeIn& t, const Ticks& all, int64_t at) {
  const Tick* price = price_since_open(all.at(t.symbol), t.open_ms, at);
  return price ? (price->bid - t.open_price) * money_per_unit(t) : 0.0;
}

// The first open and the last close of the symbol's trades (of all trades with an empty symbol).
std::pair<int64_t, int64_t> span_of(const std::vector<TradeIn>& trades, const std::string& symbol = "") {
  int64_t from = INT64_MAX, to = INT64_MIN;
  for (const TradeIn& t : trades)
    if (symbol.empty() || t.symbol == symbol) from = std::min(from, t.open_ms), to = std::max(to, t.close_ms);
  return {from, to};
}

// The tick walk's steps: every tick time of each symbol between its first open and last close,
// and the opens and closes before the first of them.
std::vector<int64_t> tick_times(const std::vector<TradeIn>& trades, const Ticks& all) {
  std::vector<int64_t> times;
  for (const auto& [symbol, ticks] : all) {
    const auto [from, to] = span_of(trades, symbol);
    for (const Tick& k : ticks)
      if (k.t >= from && k.t <= to) times.push_back(k.t);
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  for (const TradeIn& t : trades)
    for (int64_t e : {t.open_ms, t.close_ms})
      if (e < times.front()) times.insert(std::lower_bound(times.begin(), times.end(), e), e);
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

double closed_by(const std::vector<TradeIn>& trades, int64_t at) {
  double closed = 0;
  for (const TradeIn& t : trades) closed += t.close_ms <= at ? t.pl : 0.0;
  return closed;
}

Figures tick_oracle(const std::vector<TradeIn>& trades, const Ticks& all) {
  Figures f;
  for (int64_t at : tick_times(trades, all)) {
    double equity = deposit + closed_by(trades, at);
    for (const TradeIn& t : trades)
      if (is_open(t, at)) equity += tick_value(t, all, at);
    f.add(equity, equity);
  }
  return f;
}

// One bar of the minute at `at`, made from the ticks.
struct Bar {
  double low, high, close;
};

// The M1 walk's view of a symbol at a bar time: its own bar at that time, or the close of its last
// bar before it standing for all three; none without a bar from the minute of the open on.
std::optional<Bar> bar_since_open(const std::vector<Tick>& ticks, int64_t open, int64_t at) {
  const int64_t open_minute = open / minute * minute;
  const Tick* last = price_since_open(ticks, open_minute, at + minute - 1);
  if (!last) return std::nullopt;
  const int64_t bar_t = last->t / minute * minute;
  if (bar_t != at) return Bar{last->bid, last->bid, last->bid};
  Bar b{last->bid, last->bid, last->bid};
  for (const Tick& k : ticks)
    if (k.t / minute * minute == at) b.low = std::min(b.low, k.bid), b.high = std::max(b.high, k.bid);
  return b;
}

// The M1 walk's steps: every minute with a tick of any symbol from two days before the first open
// to a day after the last close, as the page's ranges give the files.
std::vector<int64_t> bar_times(const std::vector<TradeIn>& trades, const Ticks& all) {
  const auto [from, to] = span_of(trades);
  std::vector<int64_t> times;
  for (const auto& [symbol, ticks] : all)
    for (const Tick& k : ticks)
      if (k.t >= from - 2 * day && k.t <= to + day) times.push_back(k.t / minute * minute);
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

Figures m1_oracle(const std::vector<TradeIn>& trades, const Ticks& all) {
  Figures f;
  double last = NAN;
  for (int64_t at : bar_times(trades, all)) {
    const double base = deposit + closed_by(trades, at);
    std::map<std::string, std::array<double, 3>> sums;  // low, high, close per symbol
    bool any = false;
    for (const TradeIn& t : trades) {
      if (!is_open(t, at)) continue;
      any = true;
      std::array<double, 3>& s = sums[t.symbol];
      if (auto b = bar_since_open(all.at(t.symbol), t.open_ms, at)) {
        const double units = money_per_unit(t);
        s[0] += (b->low - t.open_price) * units;
        s[1] += (b->high - t.open_price) * units;
        s[2] += (b->close - t.open_price) * units;
      }
    }
    if (!any) {
      if (!(last == base)) f.add(base, base);
      last = base;
      continue;
    }
    double equity = base, low = base;
    for (const auto& [symbol, s] : sums) {
      equity += s[2];
      low += std::min({s[0], s[1], s[2]});
    }
    f.add(equity, low);
    last = equity;
  }
  return f;
}

double cents(double x) { return std::round(x * 100) / 100; }

// Both reconstructions of the trades over the ticks, each against its oracle.
void expect_oracle_figures(const std::vector<TradeIn>& trades, const Ticks& all,
                           const std::optional<std::vector<int64_t>>& members = std::nullopt) {
  CommonFolder common;
  TempFolder cache;
  write_cache(cache.path(), all);
  const Figures want_ticks = tick_oracle(trades, all);
  const auto ticks = duka_reconstruct_ticks(deposit, cache.path(), trades, std::nullopt, members);
  ASSERT_TRUE(ticks.ok()) << ticks.error();
  EXPECT_EQ(ticks.value().max_eq_dd, cents(want_ticks.max_dd)) << "ticks";
  EXPECT_EQ(ticks.value().min_equity, cents(want_ticks.min_equity)) << "ticks";

  std::vector<HistoryRange> ranges;
  for (const auto& [symbol, list] : all) {
    const auto [from, to] = span_of(trades, symbol);
    ranges.push_back({symbol, from - 2 * day, to + day});
  }
  const auto written = duka_prepare_m1_cache(cache.path(), ranges);
  ASSERT_TRUE(written.ok()) << written.error();
  const Figures want_m1 = m1_oracle(trades, all);
  const auto m1 = reconstruct_equity(deposit, trades, cache.path().string(), std::nullopt, members);
  ASSERT_TRUE(m1.ok()) << m1.error();
  EXPECT_EQ(m1.value().max_eq_dd, cents(want_m1.max_dd)) << "M1";
  EXPECT_EQ(m1.value().min_equity, cents(want_m1.min_equity)) << "M1";
}

struct Session {
  const char* name;
  std::string symbol;
  int64_t last_close;  // the end of the session before
  int64_t reopen;      // the first tick after the closed spell
  double bid, gap, step;
  int digits;
  double lots, contract;
};

// Sessions of January 2024 (winter, UTC): the last hour before the close, the closed spell, and
// the reopening, whose first bid lies `gap` below the last one.
const Session sessions[] = {
    {"EURUSD at the week's open", "EURUSD", utc_ms(2024, 1, 12, 22), utc_ms(2024, 1, 14, 22, 0, 5) + 700,
     1.0950, 0.0023, 0.00004, 5, 1, 100'000},
    {"DAX at the day's open", "DEUIDXEUR", utc_ms(2024, 1, 15, 21), utc_ms(2024, 1, 16, 7, 0, 2) + 700,
     16'600, 45, 0.3, 2, 3, 1},
    {"gold at the daily break's reopening", "XAUUSD", utc_ms(2024, 1, 17, 22),
     utc_ms(2024, 1, 17, 23, 0, 1) + 700, 2'010, 3.5, 0.02, 3, 0.5, 100},
    {"AAPL at the stock's open", "AAPLUSUSD", utc_ms(2024, 1, 17, 21), utc_ms(2024, 1, 18, 14, 30, 0) + 700,
     188.5, 1.6, 0.03, 2, 100, 1},
};

// BTCUSD's ticks through the weekend, one of them between the reopening's whole second and its
// first tick.
std::vector<Tick> crypto_ticks(const Session& s, std::mt19937_64& rng) {
  std::vector<Tick> ticks = session(rng, s.last_close - hour, s.reopen + 3 * hour, 42'000, 4, 1);
  const int64_t between = s.reopen / second * second + 300;
  auto at =
      std::lower_bound(ticks.begin(), ticks.end(), between, [](const Tick& k, int64_t t) { return k.t < t; });
  if (at == ticks.end() || at->t != between) ticks.insert(at, Tick{between, std::prev(at)->bid});
  return ticks;
}

// A BTCUSD buy from before Friday's close to a while after the reopening.
TradeIn crypto_position(const Session& s, const std::vector<Tick>& ticks) {
  const int64_t open = s.last_close - 40 * minute;
  return position("BTCUSD", ticks, 1, 0.2, 1, open, s.reopen + 150 * minute - open);
}

Ticks session_ticks(const Session& s, std::mt19937_64& rng) {
  std::vector<Tick> ticks = session(rng, s.last_close - hour, s.last_close - 1500, s.bid, s.step, s.digits);
  const double reopened = ticks.back().bid - s.gap;
  std::vector<Tick> after = session(rng, s.reopen, s.reopen + 3 * hour, reopened, s.step, s.digits);
  ticks.insert(ticks.end(), after.begin(), after.end());
  return {{s.symbol, ticks}};
}

TEST(SessionOpen, APositionAtASessionsFirstTickIsValuedOnlyFromItsOpenOn) {
  std::mt19937_64 rng(106);
  for (const Session& s : sessions) {
    const Ticks all = session_ticks(s, rng);
    const std::vector<Tick>& ticks = all.at(s.symbol);
    // The report's whole second before the first tick, and the same position half a minute later.
    const int64_t at_first = s.reopen / second * second;
    for (int64_t open : {at_first, at_first + 30 * second}) {
      SCOPED_TRACE(std::string(s.name) +
                   (open == at_first ? ", a moment before the first tick" : ", 30 s later"));
      const std::vector<TradeIn> trades = {position(s.symbol, ticks, -1, s.lots, s.contract, open, 2 * hour)};
      expect_oracle_figures(trades, all);
    }
  }
}

// A portfolio: a EURUSD position closing at Friday's last tick and one opening at Sunday's first,
// beside a BTCUSD position of another member whose ticks go on through the weekend, so that steps
// fall between the open and its first tick.
TEST(SessionOpen, APortfoliosMembersAndACloseAtASessionsLastTickKeepTheRule) {
  std::mt19937_64 rng(7);
  const Session& fx = sessions[0];
  Ticks all = session_ticks(fx, rng);
  const std::vector<Tick>& eurusd = all.at("EURUSD");
  all["BTCUSD"] = crypto_ticks(fx, rng);
  const Tick& last_friday = *std::prev(std::lower_bound(eurusd.begin(), eurusd.end(), fx.reopen,
                                                        [](const Tick& k, int64_t t) { return k.t < t; }));
  const int64_t friday_open = fx.last_close - 50 * minute;
  const int64_t at_first = fx.reopen / second * second;
  for (int64_t open : {at_first, at_first + 30 * second}) {
    SCOPED_TRACE(open == at_first ? "a moment before the first tick" : "30 s later");
    const std::vector<TradeIn> trades = {
        position("EURUSD", eurusd, 1, 1, 100'000, friday_open, last_friday.t / second * second - friday_open),
        crypto_position(fx, all.at("BTCUSD")),
        position("EURUSD", eurusd, -1, 1, 100'000, open, 2 * hour),
    };
    expect_oracle_figures(trades, all, std::vector<int64_t>{1, 2, 1});
  }
}

// The components' series of the optimizer's quote source, from ticks and from M1 bars: every
// point of each component is its closed results and its positions valued as the oracle values them.
TEST(SessionOpen, TheComponentSeriesValueAPositionOnlyFromItsOpenOn) {
  std::mt19937_64 rng(11);
  const Session& fx = sessions[0];
  Ticks all = session_ticks(fx, rng);
  all["BTCUSD"] = crypto_ticks(fx, rng);
  const int64_t open = fx.reopen / second * second;
  const std::vector<std::vector<TradeIn>> components = {
      {position("EURUSD", all.at("EURUSD"), -1, 1, 100'000, open, 2 * hour)},
      {crypto_position(fx, all.at("BTCUSD"))},
  };
  CommonFolder common;
  TempFolder cache;
  write_cache(cache.path(), all);
  const auto ticks = duka_reconstruct_components_ticks(cache.path(), components);
  ASSERT_TRUE(ticks.ok()) << ticks.error();
  std::vector<HistoryRange> ranges;
  for (const auto& c : components)
    ranges.push_back({c[0].symbol, c[0].open_ms - 2 * day, c[0].close_ms + day});
  ASSERT_TRUE(duka_prepare_m1_cache(cache.path(), ranges).ok());
  const auto m1 = reconstruct_components(components, cache.path().string());
  ASSERT_TRUE(m1.ok()) << m1.error();
  for (size_t c = 0; c < components.size(); ++c) {
    SCOPED_TRACE(components[c][0].symbol);
    const TradeIn& t = components[c][0];
    const ComponentSeries& s = ticks.value();
    for (size_t i = 0; i < s.t_ms.size(); ++i) {
      const int64_t at = s.t_ms[i];
      const double want = closed_by({t}, at) + (is_open(t, at) ? tick_value(t, all, at) : 0.0);
      ASSERT_EQ(s.series[c][i], cents(want)) << "ticks at " << at;
    }
    const ComponentSeries& b = m1.value();
    for (size_t i = 0; i < b.t_ms.size(); ++i) {
      const int64_t at = b.t_ms[i];
      double want = closed_by({t}, at);
      if (is_open(t, at))
        if (auto bar = bar_since_open(all.at(t.symbol), t.open_ms, at))
          want += (bar->close - t.open_price) * money_per_unit(t);
      ASSERT_EQ(b.series[c][i], cents(want)) << "M1 at " << at;
    }
  }
}

}  // namespace
}  // namespace lrv::history
