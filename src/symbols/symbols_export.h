#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "history/m1_export.h"
#include "lib/result.h"

namespace lrv::symbols {

using history::ScriptLaunch;

// The exchange files of a symbol export in the common folder: the run's name the script reads,
// and the done file, naming the run, that it writes once the list is in place.
inline constexpr const char* symbols_request_name = "lrv_symbols_req.txt";
inline constexpr const char* symbols_done_name = "lrv_symbols_done.txt";

// The start-up configuration that runs the export script on a chart of
// `chart_symbol`; "[Common]" only for a non-blank login, "Server=" only with
// it. Lines end with CR LF.
std::string symbols_export_config(std::string_view chart_symbol, std::string_view login,
                                  std::string_view server);

// The chart symbol: the trimmed manual symbol, else the server's known
// symbol, else one from the terminal's own list (terminal_list_symbol), else
// "EURUSD".
std::string export_chart_symbol(std::string_view manual_symbol, std::string_view server,
                                const std::string& data_dir, const std::string& terminal_exe = {});

// "start_symbols_export": closes a running terminal of the executable, writes
// and (when needed) compiles the script, clears the old list and done file,
// writes the run's name, the diagnostic file and the configuration, and starts
// the terminal on it; the launch's started_at_ms is the run's name.
// Login, server and manual symbol may not hold CR, LF or NUL. Refused while
// another script run uses the terminal's common folder (claim_common_dir).
Result<ScriptLaunch> start_symbols_export(const std::string& terminal_exe, const std::string& data_dir,
                                          const std::optional<std::string>& login,
                                          const std::optional<std::string>& server,
                                          const std::optional<std::string>& manual_symbol);

}  // namespace lrv::symbols
