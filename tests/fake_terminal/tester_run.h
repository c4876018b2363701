#pragma once

#include <string>

#include "fake_settings.h"

namespace lrv::fake {

// Acts on a UTF-16LE "/config:" file as a terminal does, in the data folder
// named by the setting "data_dir" (nothing happens without it):
//   [Common] Login/Server  logs "'LOGIN': authorized on SERVER through ..."
//                          into data_dir/logs/<date>.log
//   [Tester]               checks that MQL5/Experts/<Expert>.ex5 exists, writes
//                          tester log lines ("tester_log_lines", default 3, one
//                          each "tester_step_ms", default 50) into
//                          data_dir/Tester/logs (or, with "tester_log" = agent,
//                          into $APPDATA/MetaQuotes/Tester/<data folder>/Agent-127.0.0.1-3000/logs),
//                          caches [TesterInputs] as MQL5/Profiles/Tester/<name>.set,
//                          writes the report <Report>.<"report", default html;
//                          none writes no report> as UTF-16LE HTML (or the
//                          bytes of the file named by "report_file") in pieces
//                          over "report_write_ms" (default 0), then the
//                          finishing log lines; with "report_late_ms" the
//                          finishing lines come first and the report that
//                          many ms after them.
// Answers whether the configuration asks the terminal to shut down after it,
// unless "tester_shutdown" = ignore keeps it up.
bool act_on_config(const FakeSettings& settings, const std::string& config_path);

}  // namespace lrv::fake
