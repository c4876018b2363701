#pragma once

// Shared by the model's sources: the checks each MQL5 function of the model makes.

#include "tests/mql5_model/model_terminal.h"

namespace lrv::mql5 {

// Ends the script (ScriptEnded) once 3 s have passed on the clock since its stop, or past the
// run's bounds.
void ended_check();
void set_error(int code);
// Closes (and so writes) the files a script left open.
void close_left_files();
bool logged_in();
// The symbol of that name; none (ERR_MARKET_UNKNOWN_SYMBOL) for a name the terminal does not know.
ModelSymbol* known_symbol(const std::string& name);
// Moves the Market Watch ticks the terminal has saved by now (all of them with `all`) into the
// symbol's tick database.
void save_market_watch(ModelSymbol& s, bool all = false);

}  // namespace lrv::mql5
