#include "tester/run_logs.h"

#include "terminal/started_runs.h"

namespace lrv::tester {

std::uint64_t run_log_start(std::uint32_t pid, const std::string& data_dir, const std::string& log) {
  auto run = started_run_of(data_dir);
  if (!run || run->pid <= 0 || static_cast<std::uint32_t>(run->pid) != pid) return 0;
  auto size = run->log_sizes.find(log);
  return size == run->log_sizes.end() ? 0 : size->second;
}

}  // namespace lrv::tester
