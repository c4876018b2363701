#include "app/script_run_commands.h"

#include "history/m1_export.h"
#include "symbols/symbols_export.h"
#include "terminal/common_folder.h"
#include "terminal/exchange_runs.h"
#include "tester/history_import.h"

namespace lrv {

std::optional<std::string> terminal_script_run(const std::string& terminal_exe) {
  auto common = common_files_dir_of(terminal_exe);
  if (!common) return std::nullopt;
  auto done = run_in_flight_done_file(*common, terminal_exe);
  if (!done) return std::nullopt;
  if (*done == std::string("LRV/") + history::m1_done_name) return "m1_export";
  if (*done == symbols::symbols_done_name) return "symbols_export";
  if (*done == std::string("LRV/") + tester::import_done_name) return "history_import";
  return "script";
}

}  // namespace lrv
