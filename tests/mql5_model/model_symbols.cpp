#include <algorithm>
#include <cmath>
#include <set>

#include "tests/mql5_model/model_internal.h"

namespace lrv::mql5 {

namespace {

// A custom symbol to change: an unknown name and a broker symbol fail.
ModelSymbol* custom(const string& name) {
  ModelSymbol* s = known_symbol(name);
  if (s && !s->custom) {
    set_error(ERR_NOT_CUSTOM_SYMBOL);
    return nullptr;
  }
  return s;
}

std::vector<ModelSymbol*> listed(bool selected) {
  std::vector<ModelSymbol*> list;
  for (ModelSymbol& s : terminal().symbols) {
    if (!selected || s.selected) list.push_back(&s);
  }
  return list;
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '&' || c == '#';
}

bool good_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), name_char);
}

bool ordered(const std::vector<MqlTick>& ticks) {
  return std::is_sorted(ticks.begin(), ticks.end(),
                        [](const MqlTick& a, const MqlTick& b) { return a.time_msc < b.time_msc; });
}

// The ticks go in among the symbol's in time order, and every minute they touch gets its bar anew
// from all the ticks the symbol holds in it ("The set of ticks transferred to the system is
// automatically taken into account when forming bars", the MQL5 book); other minutes keep theirs.
void take_ticks(ModelSymbol& s, const std::vector<MqlTick>& ticks) {
  auto earlier = [](const MqlTick& a, const MqlTick& b) { return a.time_msc < b.time_msc; };
  size_t held = s.ticks.size();
  s.ticks.insert(s.ticks.end(), ticks.begin(), ticks.end());
  auto added = s.ticks.begin() + static_cast<long>(held);
  if (!std::is_sorted(added, s.ticks.end(), earlier)) std::stable_sort(added, s.ticks.end(), earlier);
  std::inplace_merge(s.ticks.begin(), added, s.ticks.end(), earlier);
  std::set<datetime> minutes;
  for (const MqlTick& t : ticks) minutes.insert(t.time_msc / 60000 * 60);
  std::erase_if(s.bars, [&](const MqlRates& b) { return minutes.contains(b.time); });
  for (datetime minute : minutes) {
    auto from = [&](mql_long ms) {
      return std::lower_bound(s.ticks.begin(), s.ticks.end(), ms,
                              [](const MqlTick& t, mql_long at) { return t.time_msc < at; });
    };
    auto built = bars_from_ticks(std::vector<MqlTick>(from(minute * 1000), from((minute + 60) * 1000)));
    s.bars.insert(s.bars.end(), built.begin(), built.end());
  }
  std::sort(s.bars.begin(), s.bars.end(),
            [](const MqlRates& a, const MqlRates& b) { return a.time < b.time; });
}

// The whole history: bars, ticks, and the ticks still on their way from Market Watch.
void delete_history(ModelSymbol& s) {
  s.ticks.clear();
  s.bars.clear();
  s.market_watch.clear();
}

int erase_ticks(ModelSymbol& s, mql_long from_msc, mql_long to_msc) {
  return static_cast<int>(std::erase_if(
      s.ticks, [&](const MqlTick& t) { return t.time_msc >= from_msc && t.time_msc <= to_msc; }));
}

// The ticks a call stores: the first `count`, each with its flags from its values (CustomTicksAdd's
// note: a flag is written for each of bid, ask, last and volume above zero, none for a field at
// zero or below). Readings taken: volume_real above zero counts as a volume; CustomTicksReplace
// sets them alike.
std::vector<MqlTick> first_ticks(const array<MqlTick>& ticks, uint count) {
  size_t n = count == static_cast<uint>(WHOLE_ARRAY) ? ticks.items.size()
                                                     : std::min<size_t>(count, ticks.items.size());
  std::vector<MqlTick> given(ticks.items.begin(), ticks.items.begin() + static_cast<long>(n));
  for (MqlTick& t : given) {
    t.flags = (t.bid > 0 ? TICK_FLAG_BID : 0) | (t.ask > 0 ? TICK_FLAG_ASK : 0) |
              (t.last > 0 ? TICK_FLAG_LAST : 0) | (t.volume > 0 || t.volume_real > 0 ? TICK_FLAG_VOLUME : 0);
  }
  return given;
}

}  // namespace

void save_market_watch(ModelSymbol& s, bool all) {
  long long now = terminal().now_ms;
  auto saved = [&](const ModelSymbol::MarketWatchPart& part) { return all || now >= part.saved_ms; };
  for (const auto& part : s.market_watch) {
    if (saved(part)) take_ticks(s, part.ticks);
  }
  std::erase_if(s.market_watch, saved);
}

// SymbolsTotal: "Returns the number of available (selected in Market Watch or all) symbols."
// Reading taken: 0 while the terminal is still loading its list (Terminal::symbols_ready_ms).
int SymbolsTotal(bool selected) {
  ended_check();
  if (terminal().now_ms < terminal().symbols_ready_ms) return 0;
  return static_cast<int>(listed(selected).size());
}

// SymbolName: "Returns the name of a symbol ... pos: Order number of a symbol ... selected:
// Request mode. If the value is true, the symbol is taken from the list of symbols selected in
// MarketWatch."
string SymbolName(int pos, bool selected) {
  auto list = listed(selected);
  if (pos < 0 || static_cast<size_t>(pos) >= list.size()) return string();
  return string(list[static_cast<size_t>(pos)]->name);
}

// SymbolSelect: "Selects a symbol in the Market Watch window or removes a symbol from the
// window ... Return Value: In case of failure returns false." Selecting adds the symbol to the
// user's Market Watch.
bool SymbolSelect(const string& name, bool select) {
  ModelSymbol* s = known_symbol(name);
  if (!s) return false;
  s->selected = select;
  return true;
}

// SymbolExist: "Checks if a symbol with a specified name exists ... is_custom [out] Custom symbol
// property set upon successful execution. If true, the detected symbol is a custom one ... Return
// Value: If false, the symbol is not found among standard and custom ones." It touches nothing.
bool SymbolExist(const string& name, bool& is_custom) {
  ended_check();
  ModelSymbol* s = terminal().find(name);
  if (!s) return false;
  is_custom = s->custom;
  return true;
}

// SymbolInfoInteger: SYMBOL_SELECT "Symbol is selected in Market Watch", SYMBOL_CUSTOM "It is a
// custom symbol", SYMBOL_DIGITS "Digits after a decimal point", SYMBOL_EXIST "Symbol with this
// name exists". An unknown symbol answers 0 (ERR_MARKET_UNKNOWN_SYMBOL).
mql_long SymbolInfoInteger(const string& name, ENUM_SYMBOL_INFO_INTEGER property) {
  ModelSymbol* s = known_symbol(name);
  if (!s) return 0;
  switch (property) {
    case SYMBOL_SELECT:
      return s->selected;
    case SYMBOL_CUSTOM:
      return s->custom;
    case SYMBOL_DIGITS:
      return s->digits;
    case SYMBOL_EXIST:
      return 1;
  }
  return 0;
}

// SymbolInfoDouble: SYMBOL_POINT "Symbol point value".
double SymbolInfoDouble(const string& name, ENUM_SYMBOL_INFO_DOUBLE) {
  ModelSymbol* s = known_symbol(name);
  return s ? s->point : 0;
}

// SymbolInfoString: SYMBOL_PATH "Path in the symbol tree".
string SymbolInfoString(const string& name, ENUM_SYMBOL_INFO_STRING) {
  ModelSymbol* s = known_symbol(name);
  return s ? string(s->path) : string();
}

// CustomSymbolCreate: "All custom symbols are created in the special Custom section ... The
// symbol and group names may only contain Latin letters without punctuation, spaces or special
// characters (may only contain ".", "_", "&" and "#") ... If a symbol with the same name already
// exists, the CustomSymbolCreate() function returns 'false', while the subsequent GetLastError()
// call returns the error 5300 (ERR_NOT_CUSTOM_SYMBOL) or 5304 (ERR_CUSTOM_SYMBOL_EXIST). The length
// of the symbol name should not exceed 31 characters ... The path length should not exceed 127
// characters including "Custom\", the symbol name and group separators". symbol_origin: "Name of
// a symbol the properties of a created custom symbol are to be copied from". Readings taken: an
// origin that does not exist fails the call (ERR_MARKET_UNKNOWN_SYMBOL); the new symbol is not
// selected in Market Watch; its series never reports itself synchronised (it has no server).
bool CustomSymbolCreate(const string& symbol_name, const string& symbol_path, const string& symbol_origin) {
  ended_check();
  Terminal& t = terminal();
  if (ModelSymbol* s = t.find(symbol_name)) {
    set_error(s->custom ? ERR_CUSTOM_SYMBOL_EXIST : ERR_NOT_CUSTOM_SYMBOL);
    return false;
  }
  bool good_path = true;
  size_t start = 0;
  while (!symbol_path.empty()) {
    size_t at = symbol_path.find('\\', start);
    good_path = good_path && good_name(symbol_path.substr(start, at == std::string::npos ? at : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  if (!good_name(symbol_name) || !good_path) {
    set_error(ERR_CUSTOM_SYMBOL_WRONG_NAME);
    return false;
  }
  if (symbol_name.size() > 31) {
    set_error(ERR_CUSTOM_SYMBOL_NAME_LONG);
    return false;
  }
  std::string group = symbol_path, name = symbol_name;
  std::string path = "Custom\\" + group + (group.empty() ? "" : "\\") + name;
  if (path.size() > 127) {
    set_error(ERR_CUSTOM_SYMBOL_PATH_LONG);
    return false;
  }
  if (t.create_fails) {
    set_error(ERR_CUSTOM_SYMBOL_EXIST);
    return false;
  }
  ModelSymbol made;
  if (!symbol_origin.empty()) {
    ModelSymbol* origin = t.find(symbol_origin);
    if (!origin) {
      set_error(ERR_MARKET_UNKNOWN_SYMBOL);
      return false;
    }
    made.digits = origin->digits;
    made.point = origin->point;
  }
  made.name = symbol_name;
  made.path = path;
  made.custom = true;
  made.synchronizes = false;
  t.symbols.push_back(std::move(made));
  return true;
}

// CustomSymbolSetInteger and CustomSymbolSetDouble: "the minute and tick history of a custom
// symbol is completely deleted if any of the following properties are changed in the symbol
// specification: ... SYMBOL_DIGITS ... SYMBOL_POINT ... When trying to set a read-only property, we
// get the error CUSTOM_SYMBOL_PROPERTY_WRONG (5307)." Terminal::setters_fail stands for that.
bool CustomSymbolSetInteger(const string& symbol_name, ENUM_SYMBOL_INFO_INTEGER property, mql_long value) {
  ModelSymbol* s = custom(symbol_name);
  if (!s) return false;
  if (terminal().setters_fail || property != SYMBOL_DIGITS) {
    set_error(ERR_CUSTOM_SYMBOL_PROPERTY_WRONG);
    return false;
  }
  if (s->digits != value) delete_history(*s);
  s->digits = static_cast<int>(value);
  return true;
}

bool CustomSymbolSetDouble(const string& symbol_name, ENUM_SYMBOL_INFO_DOUBLE, double value) {
  ModelSymbol* s = custom(symbol_name);
  if (!s) return false;
  if (terminal().setters_fail) {
    set_error(ERR_CUSTOM_SYMBOL_PROPERTY_WRONG);
    return false;
  }
  if (std::fabs(s->point - value) > value / 2) delete_history(*s);
  s->point = value;
  return true;
}

// CustomTicksReplace: "Fully replaces the price history of the custom symbol within the specified
// time interval with the data from the MqlTick type array ... the array of ticks must be
// pre-arranged in time ascending order ... Return Value: Number of updated ticks or -1 in case of
// an error." Reading taken (kinder than the reference, which keeps the days before a wrong tick):
// ticks out of order replace nothing and fail with ERR_CUSTOM_TICKS_WRONG_ORDER.
int CustomTicksReplace(const string& symbol, mql_long from_msc, mql_long to_msc, const array<MqlTick>& ticks,
                       uint count) {
  ModelSymbol* s = custom(symbol);
  if (!s) return -1;
  std::vector<MqlTick> given = first_ticks(ticks, count);
  if (!ordered(given)) {
    set_error(ERR_CUSTOM_TICKS_WRONG_ORDER);
    return -1;
  }
  erase_ticks(*s, from_msc, to_msc);
  take_ticks(*s, given);
  return static_cast<int>(given.size());
}

// CustomTicksAdd: "Adds data from an array of the MqlTick type to the price history of a custom
// symbol. The custom symbol must be selected in the Market Watch window ... arranged in order of
// time from earlier data to more recent ones ... Return Value: The number of added ticks or -1 in
// case of an error ... If more than 256 ticks are passed, data is divided into two parts. The
// first, i.e. the larger part is written directly to the tick database (as it is done in
// CustomTicksReplace). The second part containing 128 ticks is passed to the Market Watch window,
// from which the terminal saves the ticks to a database." Readings taken: a symbol not selected
// fails with ERR_CUSTOM_SYMBOL_ERROR; the larger part replaces the ticks of its own interval; the
// Market Watch part (the last 128 ticks, or every tick of a call of 256 or fewer) replaces nothing
// and reaches the database Terminal::market_watch_save_ms on the clock after the call (at once, within
// the call, at 0: the reference names no moment), among the ticks there in time order (kinder than a
// real quote stream, which may drop a tick older than its last); Terminal::fail_batch and short_batch stand
// for a failed call and one that takes a tick less, Terminal::market_watch_lost for a Market Watch part that
// never reaches the database (the call still counts it).
int CustomTicksAdd(const string& symbol, const array<MqlTick>& ticks, uint count) {
  ModelSymbol* s = custom(symbol);
  if (!s) return -1;
  Terminal& t = terminal();
  int call = ++t.ticks_add_calls;
  if (!s->selected) {
    set_error(ERR_CUSTOM_SYMBOL_ERROR);
    return -1;
  }
  std::vector<MqlTick> given = first_ticks(ticks, count);
  if (!ordered(given) || call == t.fail_batch) {
    set_error(ERR_CUSTOM_TICKS_WRONG_ORDER);
    return -1;
  }
  if (call == t.short_batch && !given.empty()) given.pop_back();
  size_t direct = given.size() > 256 ? given.size() - 128 : 0;
  if (direct > 0) erase_ticks(*s, given.front().time_msc, given[direct - 1].time_msc);
  take_ticks(*s, std::vector<MqlTick>(given.begin(), given.begin() + static_cast<long>(direct)));
  if (!t.market_watch_lost && direct < given.size()) {
    s->market_watch.push_back({t.now_ms + t.market_watch_save_ms,
                               std::vector<MqlTick>(given.begin() + static_cast<long>(direct), given.end())});
    save_market_watch(*s);
  }
  return static_cast<int>(given.size());
}

// CustomTicksDelete: "Deletes all ticks from the price history of the custom symbol in the
// specified time interval ... Return Value: Number of deleted ticks or -1 in case of an error."
// Reading taken: the ticks alone; the bars built from them stay (CustomRatesDelete deletes those).
int CustomTicksDelete(const string& symbol, mql_long from_msc, mql_long to_msc) {
  ModelSymbol* s = custom(symbol);
  return s ? erase_ticks(*s, from_msc, to_msc) : -1;
}

// CustomRatesDelete: "Deletes all bars from the price history of the custom symbol in the specified
// time interval ... Return Value: Number of deleted bars or -1 in case of an error." Reading taken:
// the bars whose open time lies in [from, to], ends included; the ticks stay (CustomTicksDelete
// deletes those).
int CustomRatesDelete(const string& symbol, datetime from, datetime to) {
  ModelSymbol* s = custom(symbol);
  if (!s) return -1;
  return static_cast<int>(
      std::erase_if(s->bars, [&](const MqlRates& b) { return b.time >= from && b.time <= to; }));
}

}  // namespace lrv::mql5
