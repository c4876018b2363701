#include <algorithm>
#include <cstdint>
#include <map>

#include "tests/mql5_model/model_internal.h"

namespace lrv::mql5 {

namespace {

// A request for the series starts its load.
void request(ModelSymbol& s) {
  if (!s.load_started_ms) s.load_started_ms = terminal().now_ms;
}

bool loaded(const ModelSymbol& s) {
  return s.load_started_ms && terminal().now_ms >= *s.load_started_ms + s.load_ms;
}

// The bars the terminal holds: none before the load, then the newest TERMINAL_MAXBARS bars of
// the broker's history, or of a custom symbol's own bars.
std::vector<MqlRates> held(const ModelSymbol& s) {
  if (!loaded(s) && (!s.load_started_ms || s.loading_bars == 0)) return {};
  std::vector<MqlRates> bars = s.custom ? s.bars : s.broker_bars;
  int most = loaded(s) ? terminal().max_bars : std::min(terminal().max_bars, s.loading_bars);
  size_t max = static_cast<size_t>(std::max(most, 0));
  if (bars.size() > max) bars.erase(bars.begin(), bars.end() - static_cast<long>(max));
  return bars;
}

}  // namespace

// ChartOpen: "Opens a new chart with the specified symbol and period ... Return Value: If
// successful, it returns the opened chart ID. Otherwise returns 0." Opening the chart starts
// the load of its history.
mql_long ChartOpen(const string& symbol, ENUM_TIMEFRAMES) {
  ModelSymbol* s = known_symbol(symbol);
  if (!s) return 0;
  request(*s);
  Terminal& t = terminal();
  t.charts.push_back(t.next_chart);
  return t.next_chart++;
}

// ChartClose: "Closes the specified chart ... Return Value: If successful, returns true,
// otherwise false."
bool ChartClose(mql_long chart_id) {
  auto& charts = terminal().charts;
  auto it = std::find(charts.begin(), charts.end(), chart_id);
  if (it == charts.end()) return false;
  charts.erase(it);
  return true;
}

// ChartRedraw: "This function calls a forced redrawing of a specified chart." Nothing to draw.
void ChartRedraw(mql_long) { ended_check(); }

// SeriesInfoInteger: "Returns information about the state of historical data ... SERIES_FIRSTDATE
// The very first date for the symbol-period for the current moment; SERIES_LASTBAR_DATE Open time
// of the last bar of the symbol-period; SERIES_SERVER_FIRSTDATE The very first date in the history
// of the symbol on the server regardless of the timeframe; SERIES_SYNCHRONIZED Symbol/period data
// synchronization flag for the current moment." Readings taken: while the series is not loaded,
// the first dates answer the history the terminal holds on disk (ModelSymbol::local_first), the
// other dates 0; the server's first date 0 until the log-in has brought it
// (Terminal::server_dates_ms); a custom symbol, which has no server, gives its own first bar
// there; the call itself does not start a load.
mql_long SeriesInfoInteger(const string& symbol_name, ENUM_TIMEFRAMES, ENUM_SERIES_INFO_INTEGER prop_id) {
  ModelSymbol* s = known_symbol(symbol_name);
  if (!s) return 0;
  std::vector<MqlRates> bars = held(*s);
  switch (prop_id) {
    case SERIES_BARS_COUNT:
      return static_cast<mql_long>(bars.size());
    case SERIES_FIRSTDATE:
    case SERIES_TERMINAL_FIRSTDATE:
      if (!loaded(*s) && s->local_first > 0) return s->local_first;
      return bars.empty() ? 0 : bars.front().time;
    case SERIES_LASTBAR_DATE:
      return bars.empty() ? 0 : bars.back().time;
    case SERIES_SERVER_FIRSTDATE:
      if (s->custom) return bars.empty() ? 0 : bars.front().time;
      if (terminal().now_ms < terminal().server_dates_ms || s->broker_bars.empty()) return 0;
      return s->broker_bars.front().time;
    case SERIES_SYNCHRONIZED:
      return loaded(*s) && s->synchronizes && !terminal().cut_short[s->name] ? 1 : 0;
  }
  return 0;
}

// Bars: "Returns the number of bars count in the history for a specified symbol and period ...
// If data for the timeseries with specified parameters are not formed in the terminal by the time
// of the Bars() function call, or data of the timeseries are not synchronized with a trade server
// by the moment of the function call, the function returns a zero value." The call starts a load.
int Bars(const string& symbol_name, ENUM_TIMEFRAMES timeframe) {
  ModelSymbol* s = known_symbol(symbol_name);
  if (!s) return 0;
  request(*s);
  if (!SeriesInfoInteger(symbol_name, timeframe, SERIES_SYNCHRONIZED)) return 0;
  return static_cast<int>(held(*s).size());
}

// CopyRates by dates: "Gets history data of MqlRates structure ... When requesting data from an
// Expert Advisor or script, downloading from the server will be initiated, if the terminal does
// not have these data locally ... the function will return the amount of data that will be ready
// by the moment of the timeout expiration, but history downloading will continue, and at the next
// similar request the function will return more data ... If the whole interval of requested data
// is out of the available data on the server, the function returns -1. If data outside
// TERMINAL_MAXBARS (maximal number of bars on the chart) is requested, the function will also
// return -1." Readings taken: a series still loading answers the bars it holds so far, never -1; a span
// wholly before the oldest bar held or after the newest one answers -1 (ERR_HISTORY_NOT_FOUND), one that
// straddles an end answers the bars held; Terminal::copy_fails stands for the failures the reference
// names, and ModelSymbol::answer_ms for its time-out: until that long on the clock after the span's first
// copy, a copy answers only the newer half of its bars, and the call itself takes no clock time (so
// only a pause lets the download go on).
int CopyRates(const string& symbol_name, ENUM_TIMEFRAMES, datetime start_time, datetime stop_time,
              array<MqlRates>& rates_array) {
  Terminal& t = terminal();
  ++t.copy_rates_calls;
  rates_array.items.clear();
  ModelSymbol* s = known_symbol(symbol_name);
  if (!s) return -1;
  request(*s);
  if (t.copy_fails && t.copy_fails(s->name, start_time, stop_time)) {
    set_error(ERR_HISTORY_NOT_FOUND);
    return -1;
  }
  std::vector<MqlRates> bars = held(*s);
  if (loaded(*s) && (bars.empty() || stop_time < bars.front().time || start_time > bars.back().time)) {
    set_error(ERR_HISTORY_NOT_FOUND);
    return -1;
  }
  for (const MqlRates& b : bars) {
    if (b.time >= start_time && b.time <= stop_time) rates_array.items.push_back(b);
  }
  std::string key = s->name + ";" + std::to_string(start_time) + ";" + std::to_string(stop_time);
  long long first_ms = t.range_first_ms.try_emplace(key, t.now_ms).first->second;
  bool cut = t.now_ms < first_ms + s->answer_ms;
  t.cut_short[s->name] = cut;
  if (cut) {
    auto& items = rates_array.items;
    items.erase(items.begin(), items.begin() + static_cast<long>(items.size() / 2));
  }
  return static_cast<int>(rates_array.items.size());
}

// CopyRates by position: "start_pos: The start position for the first element to copy ...
// count: Data count to copy." Position 0 is the newest bar; the bars come oldest first.
int CopyRates(const string& symbol_name, ENUM_TIMEFRAMES, int start_pos, int count,
              array<MqlRates>& rates_array) {
  ++terminal().copy_rates_calls;
  rates_array.items.clear();
  ModelSymbol* s = known_symbol(symbol_name);
  if (!s) return -1;
  request(*s);
  std::vector<MqlRates> bars = held(*s);
  if (start_pos < 0 || count <= 0 || static_cast<size_t>(start_pos) >= bars.size()) {
    set_error(ERR_HISTORY_NOT_FOUND);
    return -1;
  }
  size_t end = bars.size() - static_cast<size_t>(start_pos);
  size_t begin = end > static_cast<size_t>(count) ? end - static_cast<size_t>(count) : 0;
  rates_array.items.assign(bars.begin() + static_cast<long>(begin), bars.begin() + static_cast<long>(end));
  return static_cast<int>(rates_array.items.size());
}

namespace {

// COPY_TICKS_INFO "ticks with Bid and/or Ask changes", COPY_TICKS_TRADE "ticks with changes in
// Last and Volume", COPY_TICKS_ALL "all ticks".
bool wanted(const MqlTick& tick, uint flags) {
  if (flags == static_cast<uint>(COPY_TICKS_ALL)) return true;
  bool info = (flags & COPY_TICKS_INFO) && (tick.flags & (TICK_FLAG_BID | TICK_FLAG_ASK));
  bool trade = (flags & COPY_TICKS_TRADE) && (tick.flags & (TICK_FLAG_LAST | TICK_FLAG_VOLUME));
  return info || trade;
}

// CopyTicks' note: "The first call of CopyTicks() initiates synchronization of the symbol's tick
// database stored on the hard disk ... CopyTicks() can wait up to 45 seconds for a result ... If
// the required amount of ticks fails to be synchronized during this time, CopyTicks() will return
// available ticks by timeout and will continue synchronization." Its example: "If the tick history
// is synchronized, the error code is equal to zero". Readings taken: a call before the database
// (ModelSymbol::ticks_sync_ms) is synchronised waits on the clock until it is, at most 45 s; at the
// time-out it answers from the ticks read so far, the newer half, with ERR_HISTORY_TIMEOUT.
bool synchronised(ModelSymbol& s) {
  Terminal& t = terminal();
  if (!s.ticks_sync_started_ms) s.ticks_sync_started_ms = t.now_ms;
  long long ready = *s.ticks_sync_started_ms + s.ticks_sync_ms;
  if (t.now_ms >= ready) return true;
  t.now_ms = std::min(ready, t.now_ms + 45'000);
  if (t.now_ms >= ready) return true;
  set_error(ERR_HISTORY_TIMEOUT);
  return false;
}

// The ticks of those flags the database answers from `from_msc` on (to `to_msc` when above 0), at most
// `most`: all of them once synchronised, else those read so far, the newer half.
std::vector<MqlTick> wanted_ticks(ModelSymbol& s, uint flags, mql_long from_msc = 0, mql_long to_msc = 0,
                                  size_t most = SIZE_MAX) {
  bool all = synchronised(s);
  auto begin = s.ticks.begin() + static_cast<long>(all ? 0 : s.ticks.size() / 2);
  begin = std::lower_bound(begin, s.ticks.end(), from_msc,
                           [](const MqlTick& t, mql_long ms) { return t.time_msc < ms; });
  auto end = to_msc > 0 ? std::upper_bound(begin, s.ticks.end(), to_msc,
                                           [](mql_long ms, const MqlTick& t) { return ms < t.time_msc; })
                        : s.ticks.end();
  std::vector<MqlTick> ticks;
  for (auto it = begin; it != end && ticks.size() < most; ++it) {
    if (wanted(*it, flags)) ticks.push_back(*it);
  }
  return ticks;
}

}  // namespace

// CopyTicks: "flags: A flag to define the type of the requested ticks ... from: The date from
// which you want to request ticks. In milliseconds since 1970.01.01. If from=0, the last count
// ticks will be returned ... count: The number of requested ticks. If the 'from' and 'count'
// parameters are not specified, all available recent ticks (but not more than 2000) will be
// written ... Return Value: The number of copied tick or -1 in case of an error." Reading taken:
// the ticks of custom symbols only (broker symbols hold none here).
int CopyTicks(const string& symbol_name, array<MqlTick>& ticks_array, uint flags, ulong from, uint count) {
  ticks_array.items.clear();
  ModelSymbol* s = known_symbol(symbol_name);
  if (!s) return -1;
  size_t n = count == 0 ? 2000 : count;
  if (from == 0) {
    const auto ticks = wanted_ticks(*s, flags);
    size_t k = std::min(n, ticks.size());
    ticks_array.items.assign(ticks.end() - static_cast<long>(k), ticks.end());
  } else {
    ticks_array.items = wanted_ticks(*s, flags, static_cast<mql_long>(from), 0, n);
  }
  return static_cast<int>(ticks_array.items.size());
}

// CopyTicksRange: "Receives ticks in the MqlTick format within the specified date range ...
// from_msc: ... Ticks with the time >= from_msc are sent ... to_msc: ... Ticks with the time <=
// to_msc are sent. If the to_msc parameter is not specified, all ticks up to the end of the
// history are sent ... Return Value: The number of copied tick or -1 in case of an error." Its
// flags and the tick database's synchronisation as CopyTicks'; Terminal::ticks_range_fails fails a
// span that reaches past the newest tick.
int CopyTicksRange(const string& symbol_name, array<MqlTick>& ticks_array, uint flags, ulong from_msc,
                   ulong to_msc) {
  ticks_array.items.clear();
  ModelSymbol* s = known_symbol(symbol_name);
  if (!s) return -1;
  auto ticks = wanted_ticks(*s, flags, static_cast<mql_long>(from_msc), static_cast<mql_long>(to_msc));
  mql_long newest = s->ticks.empty() ? 0 : s->ticks.back().time_msc;
  if (terminal().ticks_range_fails && (to_msc == 0 || static_cast<mql_long>(to_msc) > newest)) {
    set_error(ERR_HISTORY_NOT_FOUND);
    return -1;
  }
  ticks_array.items = std::move(ticks);
  return static_cast<int>(ticks_array.items.size());
}

}  // namespace lrv::mql5
