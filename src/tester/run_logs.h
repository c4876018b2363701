#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace lrv::tester {

// Tester log sizes by path.
using LogSizes = std::map<std::string, std::uint64_t>;

// Where the lines of the run of `pid` in `data_dir` begin in a log: the log's
// size before the run, as the run's record tells, or 0 for a log that was not
// there then or a run that is not recorded.
std::uint64_t run_log_start(std::uint32_t pid, const std::string& data_dir, const std::string& log);

}  // namespace lrv::tester
