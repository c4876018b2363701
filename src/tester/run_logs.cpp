#include "tester/run_logs.h"

#include <mutex>
#include <utility>

#include "platform/process.h"

namespace lrv::tester {

namespace {

struct RunLogs {
  std::string data_dir;
  LogSizes sizes;
};

struct Remembered {
  std::mutex lock;
  std::map<std::uint32_t, RunLogs> runs;
};

Remembered& remembered() {
  static Remembered r;
  return r;
}

bool gone(std::uint32_t pid) {
  return pid > 0x7fffffffu || !platform::process_running(static_cast<int>(pid));
}

}  // namespace

void remember_run_logs(std::uint32_t pid, const std::string& data_dir, LogSizes sizes) {
  std::lock_guard guard(remembered().lock);
  auto& runs = remembered().runs;
  std::erase_if(runs, [](const auto& run) { return gone(run.first); });
  runs[pid] = RunLogs{data_dir, std::move(sizes)};
}

std::uint64_t run_log_start(std::uint32_t pid, const std::string& data_dir, const std::string& log) {
  std::lock_guard guard(remembered().lock);
  auto run = remembered().runs.find(pid);
  if (run == remembered().runs.end() || run->second.data_dir != data_dir) return 0;
  auto size = run->second.sizes.find(log);
  return size == run->second.sizes.end() ? 0 : size->second;
}

}  // namespace lrv::tester
