#pragma once

#include <string>

#include "fake_settings.h"

namespace lrv::fake {

// Acts as the terminal running "LRV\LrvExportSymbols", as the compiled script does
// (script_notes.h): needs data_dir/MQL5/Scripts/LRV/LrvExportSymbols.ex5 when "data_dir" is set.
// The simulated log-in comes "symbols_login_ms" (default 0, never when negative) after the
// start; a script that waits for it waits at most "symbols_login_wait_ms" (default 60000), one
// that does not writes at once. Writes "server=" ("symbols_server", default FakeBroker-Demo),
// then "login=" ("symbols_login", default 1234567) once logged in, else what the script writes
// for no log-in, into $APPDATA/MetaQuotes/Terminal/Common/Files/lrv_symbols.tmp as text files
// are written in the script's code page, waits "symbols_delay_ms" (default 0), writes the lines
// of the file named by "symbols_list" ("name;path;watch", none when unset), and moves the file
// to lrv_symbols.csv as the script does. With "symbols_open" = fail it writes nothing. Answers
// whether the configuration ran the script.
bool run_symbols_export(const FakeSettings& settings, const std::string& config_path);

}  // namespace lrv::fake
