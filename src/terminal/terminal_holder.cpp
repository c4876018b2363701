#include "terminal/terminal_holder.h"

#include "terminal/common_folder.h"
#include "terminal/exchange_runs.h"
#include "terminal/started_runs.h"
#include "terminal/terminal_processes.h"

namespace lrv {

namespace {

constexpr const char* script_running_refusal =
    "The terminal runs a script of this program; it closes the terminal when it ends.";

std::optional<TerminalHolder> test_holder(const std::string& terminal_exe) {
  auto run = live_started_run_of_terminal(terminal_exe);
  if (!run) return std::nullopt;
  return TerminalHolder{TerminalHolder::Kind::test, run->pid, run->data_dir, {}, false};
}

bool trader_terminal_runs(const std::string& terminal_exe) {
  auto pids = terminal_processes_of(terminal_exe);
  return pids.ok() && !pids.value().empty();
}

}  // namespace

TerminalHolder terminal_holder(const std::string& terminal_exe) {
  if (auto test = test_holder(terminal_exe)) return *test;
  auto common = common_files_dir_of(terminal_exe);
  if (common) {
    if (auto done = run_in_flight_done_file(*common, terminal_exe))
      return TerminalHolder{TerminalHolder::Kind::script, 0, {}, *done, false};
  }
  auto pids = terminal_processes_of(terminal_exe);
  if (!pids.ok() || pids.value().empty()) return {};
  // the terminal of our last script run, which has ended, while it closes
  std::optional<std::string> closing;
  for (int pid : pids.value()) {
    closing = common ? run_closing_done_file(*common, terminal_exe, pid) : std::nullopt;
    if (!closing) break;
  }
  if (closing) return TerminalHolder{TerminalHolder::Kind::script, 0, {}, *closing, true};
  return TerminalHolder{TerminalHolder::Kind::trader, 0, {}, {}, false};
}

bool terminal_running(const std::string& terminal_exe) {
  return terminal_holder(terminal_exe).kind != TerminalHolder::Kind::none;
}

std::optional<std::string> start_refusal(const TerminalHolder& holder, const char* trader_text) {
  if (holder.kind == TerminalHolder::Kind::test) return std::string(test_running_refusal);
  if (holder.kind == TerminalHolder::Kind::trader) return std::string(trader_text);
  return std::nullopt;
}

std::optional<std::string> terminal_start_refusal(const std::string& terminal_exe, const char* trader_text) {
  if (test_holder(terminal_exe)) return std::string(test_running_refusal);
  if (trader_terminal_runs(terminal_exe)) return std::string(trader_text);
  return std::nullopt;
}

std::optional<std::string> close_refusal(const TerminalHolder& holder) {
  switch (holder.kind) {
    case TerminalHolder::Kind::test:
      return std::string(test_running_refusal);
    case TerminalHolder::Kind::script:
      if (holder.run_over) break;
      return std::string(script_running_refusal);
    case TerminalHolder::Kind::trader:
    case TerminalHolder::Kind::none:
      break;
  }
  return std::nullopt;
}

}  // namespace lrv
