#include "tester/started_terminals.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

#include "platform/process.h"

namespace lrv::tester {

namespace {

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
  auto ticks = platform::process_start_ticks(pid).value_or(0);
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
  if (platform::process_start_ticks(it->first) != it->second || !platform::process_running(it->first)) {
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
