#pragma once

// The terminal state the MQL5 functions of the model act on (mql5.h). A test, or the fake
// terminal, fills a Terminal, runs a script on it with run_script, and reads what the script left:
// the files it wrote (real files in the common folder and the sandbox), the custom symbols' ticks,
// the exit code it closed the terminal with, the clock.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/mql5_model/mql5.h"

namespace lrv::mql5 {

struct ModelSymbol {
  std::string name;
  std::string path;  // in the symbol tree, folders separated by "\"
  bool custom = false;
  bool selected = false;
  int digits = 5;
  double point = 0.00001;
  // A broker symbol's M1 history at the broker, ascending; the terminal holds the newest
  // Terminal::max_bars of them once the series is loaded.
  std::vector<MqlRates> broker_bars;
  // The clock time (ms) from which the series is loaded and synchronised; its load starts at the
  // first request (a chart or a copy). Before, copies answer nothing and the dates 0.
  long long load_ms = 0;
  std::optional<long long> load_started_ms;
  // A series that never reports itself synchronised (a custom symbol's, which has no server).
  bool synchronizes = true;
  // While it loads, the terminal holds the newest `loading_bars` bars.
  int loading_bars = 0;
  // For this long on the clock after a range's first copy, CopyRates answers only its newer half,
  // as a time-out does; the series then does not report itself synchronised.
  long long answer_ms = 0;
  // A custom symbol's tick history, ascending.
  std::vector<MqlTick> ticks;
  // A custom symbol's M1 bar history, ascending, kept apart from its ticks: the ticks it takes in
  // build the bars of their minutes, and bars may come without ticks (as CustomRatesUpdate leaves
  // them). Deleting one history leaves the other.
  std::vector<MqlRates> bars;
  // The tick database synchronises this long on the clock after the first tick request.
  long long ticks_sync_ms = 0;
  std::optional<long long> ticks_sync_started_ms;
  // The first date of the M1 history the terminal holds on disk from earlier sessions: the series'
  // first dates answer it before the series is loaded (0: none).
  datetime local_first = 0;
  // The ticks CustomTicksAdd passed to Market Watch, each part with the clock time at which the
  // terminal has saved it to the tick database.
  struct MarketWatchPart {
    long long saved_ms = 0;
    std::vector<MqlTick> ticks;
  };
  std::vector<MarketWatchPart> market_watch;
};

struct Terminal {
  std::filesystem::path common_dir;   // Terminal\Common\Files
  std::filesystem::path sandbox_dir;  // <data folder>\MQL5\Files

  std::vector<ModelSymbol> symbols;
  // SymbolsTotal answers 0 until the clock reaches this: the list is still loading.
  long long symbols_ready_ms = 0;
  int max_bars = 100000;  // TERMINAL_MAXBARS, "Max bars in chart"

  // The account: connected and known from `login_ms` on the clock (never when negative).
  mql_long login = 1234567;
  std::string server = "FakeBroker-Demo";
  long long login_ms = 0;
  // SERIES_SERVER_FIRSTDATE answers 0 until the clock reaches this (a log-in not finished).
  long long server_dates_ms = 0;
  datetime server_time = 1'700'000'000;  // TimeCurrent at clock 0

  // The test clock in ms: Sleep moves it on. `on_sleep` sees each Sleep (the fake terminal waits).
  long long now_ms = 0;
  std::function<void(int)> on_sleep;
  // The terminal tells the script to stop once this answers true (IsStopped); it ends the
  // script 3 seconds later on the clock.
  std::function<bool(const Terminal&)> stop_when;
  std::optional<long long> stopped_at_ms;

  // A run's bounds: the script is ended once the clock passes `clock_bound_ms`, once it has made
  // more than `call_bound` calls of the model's functions (a loop that never sleeps), or once this
  // much real time has passed since its start.
  std::optional<long long> clock_bound_ms;
  std::optional<long long> call_bound;
  std::optional<std::chrono::milliseconds> wall_bound;
  std::chrono::steady_clock::time_point started_at;
  long long calls = 0;
  // The ticks CustomTicksAdd passes to Market Watch reach the tick database this long on the
  // clock after the call; at 0 within the call itself.
  long long market_watch_save_ms = 1000;

  // Faults a test asks for: a copy that answers -1 (ERR_HISTORY_NOT_FOUND), the n-th
  // CustomTicksAdd that fails (ERR_CUSTOM_TICKS_WRONG_ORDER) or takes one tick less, property
  // setters that fail (ERR_CUSTOM_SYMBOL_PROPERTY_WRONG), ArrayResize that fails, CustomSymbolCreate
  // that fails (ERR_CUSTOM_SYMBOL_EXIST), CopyTicksRange over a span that reaches past the newest
  // tick that fails (ERR_HISTORY_NOT_FOUND), the Market Watch part of CustomTicksAdd that never
  // reaches the tick database.
  std::function<bool(const std::string& symbol, datetime from, datetime to)> copy_fails;
  int fail_batch = 0;
  int short_batch = 0;
  bool setters_fail = false;
  bool resize_fails = false;
  bool create_fails = false;
  bool ticks_range_fails = false;
  bool market_watch_lost = false;
  // Sees each file the script has written once it closes it (the fake terminal takes its time).
  std::function<void(const std::filesystem::path&)> on_file_closed;
  // Files another program holds open, by their names in the common folder ("/" between folders):
  // FileMove cannot replace them (ERR_CANNOT_OPEN_FILE).
  std::set<std::string> held_open;

  // What happened
  int last_error = 0;
  std::optional<int> exit_code;  // TerminalClose's
  int copy_rates_calls = 0;
  int ticks_add_calls = 0;
  std::vector<long long> charts;                    // open charts' ids
  std::map<std::string, long long> range_first_ms;  // the clock at the first copy of each span
  std::map<std::string, bool> cut_short;            // whether a symbol's last copy was cut by a time-out
  std::map<std::string, int> lines_read;            // FileReadString calls per file name
  // The files as they came into place, in order: a written file when closed, a moved one at its
  // destination; names in the common folder or the sandbox, "/" between folders.
  std::vector<std::string> placed;
  long long next_chart = 1;

  ModelSymbol* find(const std::string& name);
  // Adds a broker symbol with these bars (ascending or not).
  ModelSymbol& add_broker_symbol(const std::string& name, std::vector<MqlRates> bars = {});
};

// The terminal the functions act on while a script runs.
Terminal& terminal();

// How a run ended: the script returned, or the terminal ended it (`ended` says why).
struct RunEnd {
  std::optional<std::string> ended;
};

// Runs `entry` (a script's OnStart, mql5.h) on `state`.
RunEnd run_script(Terminal& state, void (*entry)());

// The M1 bars these ticks build (bid prices), ascending.
std::vector<MqlRates> bars_from_ticks(const std::vector<MqlTick>& ticks);

}  // namespace lrv::mql5
