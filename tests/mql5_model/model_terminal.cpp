#include "tests/mql5_model/model_terminal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tests/mql5_model/model_internal.h"

namespace lrv::mql5 {

namespace {

Terminal* current = nullptr;

}  // namespace

Terminal& terminal() { return *current; }

ModelSymbol* Terminal::find(const std::string& name) {
  for (ModelSymbol& s : symbols) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

ModelSymbol& Terminal::add_broker_symbol(const std::string& name, std::vector<MqlRates> bars) {
  std::sort(bars.begin(), bars.end(), [](const MqlRates& a, const MqlRates& b) { return a.time < b.time; });
  ModelSymbol s;
  s.name = name;
  s.path = "Forex\\" + name;
  s.broker_bars = std::move(bars);
  symbols.push_back(std::move(s));
  return symbols.back();
}

RunEnd run_script(Terminal& state, void (*entry)()) {
  current = &state;
  state.started_at = std::chrono::steady_clock::now();
  state.calls = 0;
  RunEnd end;
  try {
    entry();
  } catch (const ScriptEnded& e) {
    end.ended = e.why;
  }
  close_left_files();
  // the terminal goes on running after the script, and saves what Market Watch holds
  for (ModelSymbol& s : state.symbols) save_market_watch(s, true);
  current = nullptr;
  return end;
}

std::vector<MqlRates> bars_from_ticks(const std::vector<MqlTick>& ticks) {
  std::vector<MqlRates> bars;
  for (const MqlTick& t : ticks) {
    datetime minute = t.time_msc / 60000 * 60;
    if (bars.empty() || bars.back().time != minute) {
      bars.push_back({minute, t.bid, t.bid, t.bid, t.bid, 0, 0, 0});
    }
    MqlRates& b = bars.back();
    b.high = std::max(b.high, t.bid);
    b.low = std::min(b.low, t.bid);
    b.close = t.bid;
    ++b.tick_volume;
  }
  return bars;
}

void ended_check() {
  Terminal& t = terminal();
  if (t.stopped_at_ms && t.now_ms >= *t.stopped_at_ms + 3000) throw ScriptEnded{"ended 3 s after its stop"};
  if (t.clock_bound_ms && t.now_ms > *t.clock_bound_ms) throw ScriptEnded{"ran past the run's clock bound"};
  if (t.call_bound && ++t.calls > *t.call_bound) throw ScriptEnded{"ran past the run's call bound"};
  if (t.wall_bound && std::chrono::steady_clock::now() - t.started_at > *t.wall_bound) {
    throw ScriptEnded{"ran past the run's time bound"};
  }
}

void set_error(int code) { terminal().last_error = code; }

ModelSymbol* known_symbol(const std::string& name) {
  ended_check();
  ModelSymbol* s = terminal().find(name);
  if (!s) set_error(ERR_MARKET_UNKNOWN_SYMBOL);
  if (s) save_market_watch(*s);
  return s;
}

// GetLastError: "Returns the contents of the system variable _LastError ... The value of the
// variable is reset using ResetLastError()". The model sets it only on a failed call.
int GetLastError() { return terminal().last_error; }

// ResetLastError: "Sets the value of the predefined variable _LastError into zero."
void ResetLastError() { terminal().last_error = 0; }

// IsStopped: "Returns true, if the _StopFlag system variable contains a value other than 0. A
// nonzero value is written into _StopFlag, if a mql5 program has been commanded to complete its
// operation. In this case, you must immediately terminate the program, otherwise the program
// will be completed forcibly from the outside after 3 seconds."
bool IsStopped() {
  Terminal& t = terminal();
  if (!t.stopped_at_ms && t.stop_when && t.stop_when(t)) t.stopped_at_ms = t.now_ms;
  ended_check();
  return t.stopped_at_ms.has_value();
}

// Sleep: "The function suspends execution of the current Expert Advisor or script within a
// specified interval." The model moves its clock on by the interval (and the fake terminal
// waits through on_sleep); a script ends 3 s after its stop, also while it sleeps.
void Sleep(int milliseconds) {
  Terminal& t = terminal();
  if (t.on_sleep) t.on_sleep(milliseconds);
  t.now_ms += milliseconds;
  IsStopped();
}

// TerminalClose: "The function commands the terminal to complete operation ... does not stop
// the terminal immediately ... Call of this function must be followed by the return operator."
// Reading taken: the terminal then stops the program as it stops any (IsStopped answers true),
// and the exit code is the first one given.
bool TerminalClose(int ret_code) {
  Terminal& t = terminal();
  if (!t.exit_code) t.exit_code = ret_code;
  if (!t.stopped_at_ms) t.stopped_at_ms = t.now_ms;
  return true;
}

bool logged_in() {
  Terminal& t = terminal();
  return t.login_ms >= 0 && t.now_ms >= t.login_ms;
}

// TerminalInfoInteger: TERMINAL_CONNECTED "The flag indicates the presence of MetaTrader 5 trade
// server connection"; TERMINAL_MAXBARS "The maximal bars count on the chart".
int TerminalInfoInteger(ENUM_TERMINAL_INFO_INTEGER property) {
  ended_check();
  if (property == TERMINAL_MAXBARS) return terminal().max_bars;
  return logged_in() ? 1 : 0;
}

// AccountInfoInteger: ACCOUNT_LOGIN "Account number". Reading taken: 0 until the terminal has
// logged in.
mql_long AccountInfoInteger(ENUM_ACCOUNT_INFO_INTEGER) {
  ended_check();
  return logged_in() ? terminal().login : 0;
}

// AccountInfoString: ACCOUNT_SERVER "Trade server name". Reading taken: the server the terminal
// was started for, known before the log-in ends.
string AccountInfoString(ENUM_ACCOUNT_INFO_STRING) { return string(terminal().server); }

// TimeCurrent: "Returns the last known server time, time of the last quote receipt". The model:
// the server time at clock 0 plus the clock.
datetime TimeCurrent() { return terminal().server_time + terminal().now_ms / 1000; }

bool array_resize_fails() {
  if (!terminal().resize_fails) return false;
  set_error(ERR_NOT_ENOUGH_MEMORY);
  return true;
}

std::string number_text(mql_long v) { return std::to_string(v); }

std::string number_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.16g", v);
  return buf;
}

// IntegerToString: "Converts value of integer type into a string of a specified length ...
// str_len: String length. If the resulting string length is larger than the specified one, the
// string is not cut off. If it is smaller, filler symbols will be added to the left."
string IntegerToString(mql_long number, int str_len, ushort fill_symbol) {
  std::string text = std::to_string(number);
  if (static_cast<int>(text.size()) < str_len) {
    text.insert(0, static_cast<size_t>(str_len) - text.size(), static_cast<char>(fill_symbol));
  }
  return string(text);
}

// DoubleToString: "Converting numeric value into text string ... digits: Accuracy format."
string DoubleToString(double value, int digits) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(digits, 0, 16), value);
  return string(buf);
}

// TimeToString: "Converting a value containing time in seconds elapsed since 01.01.1970 into a
// string of "yyyy.mm.dd hh:mi" format." TIME_DATE gives "yyyy.mm.dd", TIME_MINUTES "hh:mi",
// TIME_SECONDS "hh:mi:ss".
string TimeToString(datetime value, int mode) {
  std::time_t seconds = static_cast<std::time_t>(value);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &seconds);
#else
  gmtime_r(&seconds, &tm);
#endif
  char date[16], time[16];
  std::strftime(date, sizeof date, "%Y.%m.%d", &tm);
  std::strftime(time, sizeof time, (mode & TIME_SECONDS) ? "%H:%M:%S" : "%H:%M", &tm);
  std::string text = (mode & TIME_DATE) ? date : "";
  if (mode & (TIME_MINUTES | TIME_SECONDS)) {
    if (!text.empty()) text += ' ';
    text += time;
  }
  return string(text);
}

// StringToInteger: "Converts a string containing a symbol representation of number into number
// of long (integer) type." Reading taken: the leading number, 0 when there is none.
mql_long StringToInteger(const string& value) { return std::strtoll(value.c_str(), nullptr, 10); }

// StringToDouble: "The function converts string containing a symbol representation of number
// into number of double type." Reading taken: the leading number, 0 when there is none.
double StringToDouble(const string& value) { return std::strtod(value.c_str(), nullptr); }

// StringSplit: "Gets substrings by a specified separator from the specified string, returns the
// number of substrings obtained ... If the separator is not found in the passed string, only one
// source string will be placed in the array. If string_value is empty or NULL, the function will
// return zero."
int StringSplit(const string& text, ushort separator, array<string>& result) {
  result.items.clear();
  if (text.empty()) return 0;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(static_cast<char>(separator), start);
    result.items.push_back(
        string(text.substr(start, at == std::string::npos ? std::string::npos : at - start)));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return static_cast<int>(result.items.size());
}

// StringFind: "Returns the position number in a string, from which the searched substring
// starts, or -1, if the substring is not found."
int StringFind(const string& text, const string& match, int start_pos) {
  size_t at = text.find(match, static_cast<size_t>(std::max(start_pos, 0)));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

// StringSubstr: "Extracts a substring from a text string starting from the specified position
// ... length: Length of the extracted substring. If the parameter value is equal to -1 or
// parameter isn't set, the substring will be extracted from the indicated position till the
// string end." Reading taken: a start outside the string gives an empty string.
string StringSubstr(const string& text, int start_pos, int length) {
  if (start_pos < 0 || static_cast<size_t>(start_pos) >= text.size()) return string();
  return string(text.substr(static_cast<size_t>(start_pos),
                            length < 0 ? std::string::npos : static_cast<size_t>(length)));
}

// StringLen: "Returns the number of symbols in a string." The model counts bytes of its UTF-8,
// which is the same for the ASCII lines the scripts measure.
int StringLen(const string& text) { return static_cast<int>(text.size()); }

// NormalizeDouble: "Rounding floating point number to a specified accuracy."
double NormalizeDouble(double value, int digits) {
  double scale = std::pow(10.0, digits);
  return std::round(value * scale) / scale;
}

double MathPow(double base, double exponent) { return std::pow(base, exponent); }
double MathAbs(double value) { return std::fabs(value); }

// MathCeil: "The function returns integer numeric value closest from above."
double MathCeil(double value) { return std::ceil(value); }

// MathRound: "Returns a value rounded off to the nearest integer of the specified numeric value."
// Reading taken: a half goes away from zero.
double MathRound(double value) { return std::round(value); }

}  // namespace lrv::mql5
