#pragma once

#include <string>

#include "fake_settings.h"

namespace lrv::fake {

// Acts as the terminal running "LRV\LrvExportHistory" (the [StartUp] Script of the "/config:"
// file): runs the script's own text (tests/mql5_model) when data_dir/MQL5/Scripts/LRV holds its
// build (compiler.h), on a model terminal (script_start.h) whose broker symbols come from the
// file named by "m1_bars": lines "SYMBOL;time;open;high;low;close", or "SYMBOL" alone for a
// symbol without bars. The terminal holds the newest "m1_max_bars" bars (TERMINAL_MAXBARS,
// default 100000); the broker has none before "m1_first_date" (Unix seconds); with "m1_synced" =
// 0 the series never reports itself synchronised (a custom symbol); for "m1_answer_ms" on the
// script's clock after a span's first copy, its copies answer only its newer half, as on a time-out; every copy whose span starts
// within a minute of "m1_copy_error_from" (Unix seconds) answers -1; "m1_stop_after_copies" = N
// tells the script to stop once it has called CopyRates N times; SERIES_SERVER_FIRSTDATE is 0
// until "m1_server_dates_ms" (default 0) have passed on the script's clock. The terminal takes
// "m1_export_ms" (default 0) before it runs the script.
bool run_m1_export(const FakeSettings& settings, const std::string& config_path);

}  // namespace lrv::fake
