#include "tester/backtest_run.h"

#include <filesystem>
#include <utility>

#include "lib/text_files.h"
#include "lib/unix_time.h"
#include "platform/private_temp.h"
#include "platform/process.h"
#include "terminal/common_folder.h"
#include "terminal/exchange_runs.h"
#include "terminal/folder_listing.h"
#include "terminal/terminal_discovery.h"
#include "terminal/terminal_holder.h"
#include "terminal/terminal_processes.h"
#include "tester/backtest_status.h"
#include "tester/expert_defaults.h"
#include "tester/started_terminals.h"

namespace lrv::tester {

namespace fs = std::filesystem;

namespace {

constexpr const char* already_running =
    "Terminal is already running. Close it — a test starts only with terminal startup.";

}  // namespace

void remove_old_reports(const std::string& data_dir) {
  for (const auto& entry : discovery::sorted_entries(data_dir)) {
    if (!discovery::path_text(entry.path().filename()).starts_with("lrv_report")) continue;
    if (!discovery::is_file(entry.path())) continue;
    std::error_code ec;
    fs::remove(entry.path(), ec);
  }
}

Result<BacktestLaunch> start_backtest(const std::string& terminal_exe, const std::string& data_dir,
                                      const TesterRun& run) {
  auto terminal = discovery::discovered_terminal(terminal_exe);
  if (!terminal) return Error{std::string(discovery::not_a_found_terminal)};
  if (auto error = tester_run_error(run)) return Error{*error};
  // A run that lives keeps its record and its report, whichever instance started it; a script run
  // of this program holds its terminal from its start on, also while its script compiles; and the
  // trader's terminal is never closed for a test.
  if (auto live = started_run_of(data_dir); live && started_run_lives(*live))
    return Error{std::string(test_running_refusal)};
  if (auto common = common_files_dir_of(*terminal->terminal_exe, data_dir);
      common && terminal_run_in_flight(*common, *terminal->terminal_exe))
    return Error{already_running};
  if (auto refused = terminal_start_refusal(*terminal->terminal_exe, already_running)) return Error{*refused};

  remove_old_reports(data_dir);
  TesterRun complete = run;
  complete.params = with_defaults(run.params, expert_input_defaults(data_dir, run.expert));
  std::uint64_t now = now_unix_ms();
  std::uint64_t started_at = now < 2000 ? 0 : now - 2000;
  // Lines that the logs hold before the start belong to earlier runs.
  StartedRun record;
  record.terminal_exe = *terminal->terminal_exe;
  record.data_dir = data_dir;
  record.started_at_ms = started_at;
  record.report = "lrv_report";
  record.log_sizes = tester_log_sizes(data_dir);
  auto started = start_terminal(record, "lrv_tester.ini", tester_ini_text(complete));
  if (!started.ok()) return Error{started.error()};
  return BacktestLaunch{static_cast<std::uint32_t>(started.value().pid), started_at,
                        started.value().config_path};
}

std::optional<BacktestLaunch> recorded_backtest(const std::string& data_dir) {
  auto run = started_run_of(data_dir);
  if (!run || run->pid <= 0) return std::nullopt;
  return BacktestLaunch{static_cast<std::uint32_t>(run->pid), run->started_at_ms, run->config_path};
}

bool forget_backtest(std::uint32_t pid, const std::string& data_dir) {
  auto run = started_run_of(data_dir);
  if (!run || run->pid <= 0 || static_cast<std::uint32_t>(run->pid) != pid) return false;
  return forget_started_run(data_dir, run->pid);
}

Result<BacktestLaunch> run_backtest(const std::string& terminal_exe, const std::string& data_dir,
                                    const std::string& expert, const std::string& symbol,
                                    const std::string& period, std::uint32_t model, std::uint32_t deposit,
                                    std::uint32_t leverage, std::int32_t execution_mode,
                                    const std::string& from_date, const std::string& to_date,
                                    const std::string& login, const std::string& server,
                                    const std::vector<EaParamIn>& params) {
  TesterRun run{expert,         symbol,    period,  model, deposit, leverage,
                execution_mode, from_date, to_date, login, server,  params};
  return start_backtest(terminal_exe, data_dir, run);
}

Result<std::nullptr_t> kill_backtest(std::uint32_t pid) { return end_started_terminal(pid); }

}  // namespace lrv::tester
