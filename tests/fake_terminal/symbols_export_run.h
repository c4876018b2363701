#pragma once

#include <string>

#include "fake_settings.h"

namespace lrv::fake {

// Acts as the terminal running "LRV\LrvExportSymbols": needs
// data_dir/MQL5/Scripts/LRV/LrvExportSymbols.ex5 when "data_dir" is set; writes
// "server=" ("symbols_server", default FakeBroker-Demo) and "login="
// ("symbols_login", default 1234567) into $APPDATA/MetaQuotes/Terminal/Common/Files/lrv_symbols.tmp,
// waits "symbols_delay_ms" (default 0), writes the lines of the file named by
// "symbols_list" ("name;path;watch", none when unset), and moves the file to
// lrv_symbols.csv as the script does. With "symbols_open" = fail it writes
// nothing. Answers whether the configuration ran the script.
bool run_symbols_export(const FakeSettings& settings, const std::string& config_path);

}  // namespace lrv::fake
