#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tester/backtest_records.h"
#include "tester/run_logs.h"

namespace lrv::tester {

// The folders that hold tester logs: dataDir/Tester/logs, then the "logs"
// folder of every "Agent-*" folder of $APPDATA/MetaQuotes/Tester/<data folder name>.
std::vector<std::string> tester_log_folders(const std::string& data_dir);

// The newest ".log" file modified at or after `since_ms` (the first seen wins
// among equal times).
std::optional<std::string> newest_tester_log(const std::string& data_dir, std::uint64_t since_ms);

// The size of every tester log there is now.
LogSizes tester_log_sizes(const std::string& data_dir);

// The text of a tester log from byte `from` on (the whole log when it is now
// shorter), of at most its last 256 KiB, the partial first line of a cut text
// left out; none when it cannot be read or is not valid UTF-16.
std::optional<std::string> tester_log_text(const std::string& path, std::uint64_t from);

// The last 15 lines of a log text, joined with "\n".
std::string tester_log_tail(const std::string& text);

// The first "lrv_report.html", ".htm" or ".xml" file directly in the data
// folder modified at or after `since_ms`.
std::optional<std::string> find_tester_report(const std::string& data_dir, std::uint64_t since_ms);

// Whether a report file's text (UTF-8, or UTF-16LE after FF FE) ends its
// document: "</html>" closes an HTML report, "</Workbook>" an XML one.
bool report_closes(const std::string& path);

// The run's state at `now_ms`. Only the log lines written since the run
// started count (run_log_start). While the terminal lives a report counts as
// found only once its document closes (a tester may pause halfway through
// writing it); once the terminal is gone the report is answered as it stands,
// for the page to prove it whole or refuse it. A live
// terminal whose tester has logged nothing of the test three minutes after the
// start is said to be slow to start; the run is not ended for it.
BacktestStatus backtest_status_at(std::uint32_t pid, const std::string& data_dir, std::uint64_t started_at_ms,
                                  std::uint64_t now_ms);

BacktestStatus backtest_status(std::uint32_t pid, const std::string& data_dir, std::uint64_t started_at_ms);

}  // namespace lrv::tester
