#include "tester/started_terminals.h"

#include <cerrno>

#include "platform/process.h"

namespace lrv::tester {

Result<StartedTerminal> start_terminal(StartedRun& run, const std::string& config_name,
                                       const std::string& config_text) {
  run.pid = 0;
  run.ticks = 0;
  if (auto recorded = record_started_run(run); !recorded.ok()) return Error{recorded.error()};
  auto started_terminal = start_terminal_on(run.terminal_exe, run.data_dir, config_name, config_text);
  if (!started_terminal.ok()) {
    forget_started_run(run.data_dir, 0);
    return started_terminal;
  }
  run.pid = started_terminal.value().pid;
  // A terminal that is already gone and reaped gets 0, which no live process has.
  run.ticks = platform::process_start_ticks(run.pid).value_or(0);
  run.config_path = started_terminal.value().config_path;
  if (auto recorded = record_started_run(run); !recorded.ok()) {
    // The terminal was started here a moment ago; unrecorded, no restart could follow it.
    (void)platform::end_process(run.pid);
    forget_started_run(run.data_dir, 0);
    return Error{recorded.error()};
  }
  return started_terminal;
}

Result<std::nullptr_t> end_started_terminal(std::uint32_t pid) {
  for (const auto& run : started_runs()) {
    if (run.pid <= 0 || static_cast<std::uint32_t>(run.pid) != pid) continue;
    if (started_run_lives(run)) {
      if (int err = platform::end_process(run.pid); err != 0 && err != ESRCH) {
        return Error{platform::os_error_text(err)};
      }
    }
    forget_started_run(run.data_dir, run.pid);
    return nullptr;
  }
  return Error{"Process " + std::to_string(pid) + " is not a tester run started by this program"};
}

}  // namespace lrv::tester
