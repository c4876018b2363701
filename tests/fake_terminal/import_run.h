#pragma once

#include <string>

#include "fake_settings.h"

namespace lrv::fake {

// Acts as the terminal running "LRV\LrvImportHistory", as the compiled script does
// (script_notes.h): needs data_dir/MQL5/Scripts/LRV/LrvImportHistory.ex5 when "data_dir" is set;
// reads LRV/lrv_import_params.txt and the CSV it names from the common folder and adds ticks
// (bars as four ticks each) to a custom-symbol store of its own: custom/<symbol>.ticks beside
// the program, lines "time_msc;bid;ask" in the symbol's digits, kept sorted by time, its group
// in custom_groups/<symbol>, its digits and point in custom_props/<symbol>. CustomSymbolCreate
// keeps the terminal's name rules; changing an existing symbol's digits or point wipes its
// ticks. Without force the ticks within the existing range are skipped. Files are read and
// written in the code page the compiled script opens them in. Writes the stage and done files
// with the script's texts, each stage followed by "import_stage_ms" (default 0), and rewrites
// lrv_symbols.csv without a login line (custom symbols under "Custom\<group>\"; the reference
// under "import_reference_path", default "Forex\<reference>"). Batches hold "import_batch"
// ticks (default 500000) and replace the ticks of their interval; "import_fail_batch" = N fails
// the N-th batch, "import_short_batch" = N has it take one tick less; "import_create" = fail
// makes the symbol creation fail with error 5304; "import_set" = fail the property setters
// (5307); "import_memory" = fail the tick buffer's ArrayResize; "import_reference" names a
// broker symbol the terminal knows besides its custom ones (default EURUSD, digits 5), as does
// each of the comma-separated "import_broker_symbols": SymbolSelect takes them, SYMBOL_CUSTOM is
// false, and CustomTicksAdd into them fails with 5300. The existing bars end at the newest one
// and start at the series' first date; a copy of every bar since 1970 answers -1 beyond the
// newest "import_max_bars" (TERMINAL_MAXBARS, default all). "import_stop_after" = N tells the
// script to stop once it has read N CSV lines; the terminal ends it 3 s later, so a script that
// still sleeps 2 s and rewrites the symbol list ("import_list_ms", default 0) leaves no done file
// when that passes the 3 s. What the script does about each is read from its text (the
// compiler's notes, script_notes.h), not run.
bool run_history_import(const FakeSettings& settings, const std::string& config_path);

}  // namespace lrv::fake
