#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/arg_records.h"
#include "lib/result.h"
#include "tester/backtest_records.h"
#include "tester/tester_ini.h"

namespace lrv::tester {

// Deletes every file directly in the data folder whose name begins with
// "lrv_report"; failures are passed over.
void remove_old_reports(const std::string& data_dir);

// Removes the old reports, writes "lrv_tester.ini" into our private temporary
// folder, with every input of the expert (its source's default where the run
// gives none), and starts the terminal on it. The terminal must be the executable
// of a terminal that discovery finds now.
Result<BacktestLaunch> start_backtest(const std::string& terminal_exe, const std::string& data_dir,
                                      const TesterRun& run);

// The same with the arguments of the command, in its order.
Result<BacktestLaunch> run_backtest(const std::string& terminal_exe, const std::string& data_dir,
                                    const std::string& expert, const std::string& symbol,
                                    const std::string& period, std::uint32_t model, std::uint32_t deposit,
                                    std::uint32_t leverage, std::int32_t execution_mode,
                                    const std::string& from_date, const std::string& to_date,
                                    const std::string& login, const std::string& server,
                                    const std::vector<EaParamIn>& params);

// Ends a tester run that this program started; null also when it has ended.
Result<std::nullptr_t> kill_backtest(std::uint32_t pid);

// The run recorded for this data folder (by this instance of the program or
// another, before a restart or after), as its start answered; none when there
// is none.
std::optional<BacktestLaunch> recorded_backtest(const std::string& data_dir);

// Forgets the recorded run of `pid` in this data folder once its end has been
// seen to: true for the one caller that forgot it, so that its report is
// stored once.
bool forget_backtest(std::uint32_t pid, const std::string& data_dir);

}  // namespace lrv::tester
