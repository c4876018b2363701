#pragma once

#include <string>

#include "fake_settings.h"

namespace lrv::fake {

// Acts as the terminal running "LRV\LrvExportHistory" (the [StartUp] Script of the "/config:"
// file): needs data_dir/MQL5/Scripts/LRV/LrvExportHistory.ex5 when "data_dir" is set, reads
// $APPDATA/MetaQuotes/Terminal/Common/Files/LRV/lrv_m1_req.txt, writes lrv_m1_<symbol>.csv and
// lrv_m1_done.txt there as the compiled script does (its code page, CR LF line ends, its chunks),
// from the bars of the file named by the setting "m1_bars": lines "SYMBOL;time;open;high;low;close",
// or "SYMBOL" alone for a symbol the terminal knows without bars. Waits "m1_export_ms" (default 0)
// before it writes the done file; a script that writes it in place leaves it empty for
// "m1_done_write_ms" (default 0) first.
//
// CopyRates answers -1 (error 4401) for a span that ends before the oldest bar the terminal
// holds, or starts after the newest one: the terminal holds the newest "m1_max_bars" bars
// (default all), the broker none before "m1_first_date" (Unix seconds); a span that straddles
// either end answers the bars held. SERIES_FIRSTDATE is the oldest bar held,
// SERIES_SERVER_FIRSTDATE the broker's first bar, SERIES_LASTBAR_DATE the newest bar. The first
// "m1_short_calls" (default 0) calls for each chunk answer only its newer half, as a time-out
// does, while the series is not synchronised; every call for the "m1_copy_error"-th chunk
// (from 1) answers -1. "m1_stop_after_chunks" = N tells the script to stop
// once it has copied N chunks. What the script does about each is read from its text (the
// compiler's notes, script_notes.h), not run.
// With "m1_synced" = 0 (a custom symbol) the series never reports itself synchronised, and the
// script's history wait runs its passes, "m1_wait_pass_ms" (default 0) each, until a bar lies within
// its probe span after the start; each symbol's passes are appended to "m1_waits.txt" beside the
// program as "SYMBOL=passes".
bool run_m1_export(const FakeSettings& settings, const std::string& config_path);

}  // namespace lrv::fake
