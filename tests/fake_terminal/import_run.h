#pragma once

#include <string>

#include "fake_settings.h"

namespace lrv::fake {

// Acts as the terminal running "LRV\LrvImportHistory": runs the script's own text
// (tests/mql5_model) when data_dir/MQL5/Scripts/LRV holds its build (compiler.h), on a model
// terminal (script_start.h). Its custom symbols live beside the program between runs:
// custom/<symbol>.ticks (lines "time_msc;bid;ask" in the symbol's digits, by time), its group in
// custom_groups/<symbol>, its digits and point in custom_props/<symbol> ("digits;point"). The
// broker's symbols are "import_reference" (default EURUSD, in Market Watch, digits
// "import_reference_digits", default 5, with their point, its path "import_reference_path",
// default "Forex\<reference>") and each of the comma-separated
// "import_broker_symbols". Faults and timing: "import_fail_batch" = N fails the N-th
// CustomTicksAdd, "import_short_batch" = N has it take one tick less; "import_create" = fail
// fails CustomSymbolCreate (5304); "import_set" = fail the property setters (5307);
// "import_memory" = fail ArrayResize; "import_ticks_range" = fail CopyTicksRange over a
// span past the newest tick; "import_no_ticks" = 1 hands the stored ticks to the script as bars
// without ticks; "import_max_bars" is TERMINAL_MAXBARS
// (default 100000); "import_stop_after" = N tells the script to stop once it has read N CSV
// lines; each write of the stage file takes "import_stage_ms" (default 0).
bool run_history_import(const FakeSettings& settings, const std::string& config_path);

}  // namespace lrv::fake
