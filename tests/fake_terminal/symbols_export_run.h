#pragma once

#include <string>

#include "fake_settings.h"

namespace lrv::fake {

// Acts as the terminal running "LRV\LrvExportSymbols": needs
// data_dir/MQL5/Scripts/LRV/LrvExportSymbols.ex5 when "data_dir" is set; waits
// for the simulated log-in "symbols_login_ms" (default 0, never when negative)
// after the start, at most "symbols_login_wait_ms" (default 60000); writes
// "server=" ("symbols_server", default FakeBroker-Demo) and "login="
// ("symbols_login", default 1234567; 0 when the log-in did not happen) into
// $APPDATA/MetaQuotes/Terminal/Common/Files/lrv_symbols.tmp, in the code page
// the compiled script opens its files in,
// waits "symbols_delay_ms" (default 0), writes the lines of the file named by
// "symbols_list" ("name;path;watch", none when unset), and moves the file to
// lrv_symbols.csv as the script does. With "symbols_open" = fail it writes
// nothing. Answers whether the configuration ran the script.
bool run_symbols_export(const FakeSettings& settings, const std::string& config_path);

}  // namespace lrv::fake
