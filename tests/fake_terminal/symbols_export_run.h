#pragma once

#include <string>

#include "fake_settings.h"

namespace lrv::fake {

// Acts as the terminal running "LRV\LrvExportSymbols": runs the script's own text
// (tests/mql5_model) when data_dir/MQL5/Scripts/LRV holds its build (compiler.h), on a model
// terminal (script_start.h) whose symbols are the lines of the file named by "symbols_list"
// ("name;path;watch", none when unset). The log-in comes "symbols_login_ms" (default 0, never
// when negative) after the start on the script's clock, the symbol list "symbols_delay_ms"
// (default 0) after it. With "symbols_open" = fail a folder stands where the script writes its
// list, so it cannot open it. Answers whether the configuration ran the script.
bool run_symbols_export(const FakeSettings& settings, const std::string& config_path);

}  // namespace lrv::fake
