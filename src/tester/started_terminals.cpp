#include "tester/started_terminals.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/process.h"

namespace lrv::tester {

namespace {

// The kernel's start time of a process (field 22 of /proc/PID/stat), which
// tells a process from a later one that got the same pid.
std::optional<unsigned long long> start_ticks(int pid) {
  std::string stat = platform::read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // Fields after the name start at field 3 (the state).
  for (int n = 3; n < 22; ++n) {
    if (!(fields >> field)) return std::nullopt;
  }
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;
  return ticks;
}

struct Started {
  std::mutex lock;
  std::map<int, unsigned long long> ticks;
};

Started& started() {
  static Started s;
  return s;
}

}  // namespace

Result<StartedTerminal> start_terminal(const std::string& terminal_exe, const std::string& data_dir,
                                       const std::string& config_name, const std::string& config_text) {
  auto started_terminal = start_terminal_on(terminal_exe, data_dir, config_name, config_text);
  if (!started_terminal.ok()) return started_terminal;
  int pid = started_terminal.value().pid;
  // A terminal that is already gone and reaped gets 0, which no live process has.
  auto ticks = start_ticks(pid).value_or(0);
  std::lock_guard guard(started().lock);
  started().ticks[pid] = ticks;
  return started_terminal;
}

Result<std::nullptr_t> end_started_terminal(std::uint32_t pid) {
  std::lock_guard guard(started().lock);
  auto it = pid <= 0x7fffffffu ? started().ticks.find(static_cast<int>(pid)) : started().ticks.end();
  if (it == started().ticks.end()) {
    return Error{"Process " + std::to_string(pid) + " is not a tester run started by this program"};
  }
  if (start_ticks(it->first) != it->second || !platform::process_running(it->first)) {
    started().ticks.erase(it);
    return nullptr;
  }
  if (int err = platform::end_process(it->first); err != 0 && err != ESRCH) {
    return Error{platform::os_error_text(err)};
  }
  started().ticks.erase(it);
  return nullptr;
}

}  // namespace lrv::tester
