#pragma once

#include <string>

#include "fake_settings.h"

namespace lrv::fake {

// Acts as the terminal running "LRV\LrvExportHistory" (the [StartUp] Script of the "/config:"
// file): needs data_dir/MQL5/Scripts/LRV/LrvExportHistory.ex5 when "data_dir" is set, reads
// $APPDATA/MetaQuotes/Terminal/Common/Files/LRV/lrv_m1_req.txt, writes lrv_m1_<symbol>.csv and
// lrv_m1_done.txt there as the script does (8-bit text, CR LF line ends, 90-day chunks), from the
// bars of the file named by the setting "m1_bars": lines "SYMBOL;time;open;high;low;close", or
// "SYMBOL" alone for a symbol the terminal knows without bars. Waits "m1_export_ms" (default 0)
// before it writes the done file. Answers whether the configuration ran the script.
bool run_m1_export(const FakeSettings& settings, const std::string& config_path);

}  // namespace lrv::fake
