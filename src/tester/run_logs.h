#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace lrv::tester {

// Tester log sizes by path.
using LogSizes = std::map<std::string, std::uint64_t>;

// Remembers the sizes that the tester logs had before the run of `pid` in
// `data_dir` started. Runs whose process has ended are forgotten meanwhile.
void remember_run_logs(std::uint32_t pid, const std::string& data_dir, LogSizes sizes);

// Where the lines of that run begin in a log: the log's size before the run,
// or 0 for a log that was not there then or a run that is not remembered.
std::uint64_t run_log_start(std::uint32_t pid, const std::string& data_dir, const std::string& log);

}  // namespace lrv::tester
