#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"

namespace lrv {

// A tester run this program started, as it is kept on disk in the program's
// folder (one record per data folder), so that a restart or a second instance
// of the program follows, stops and stores the same run.
struct StartedRun {
  std::string terminal_exe;
  std::string data_dir;
  int pid = 0;  // 0 while its terminal starts
  unsigned long long ticks = 0;
  int owner_pid = 0;  // the program that started it
  unsigned long long owner_ticks = 0;
  std::uint64_t started_at_ms = 0;
  std::string config_path;
  std::string report;  // the report's name, without its extension
  // the tester logs' sizes before the start: where the run's lines begin
  std::map<std::string, std::uint64_t> log_sizes;
};

// Writes the run's record, replacing the one of its data folder; the owner is this program.
Result<std::nullptr_t> record_started_run(const StartedRun& run);

// The run recorded for this data folder; none when there is none or it cannot be read.
std::optional<StartedRun> started_run_of(const std::string& data_dir);

// Every recorded run.
std::vector<StartedRun> started_runs();

// Removes the record of the run of `pid` in this data folder. True only for
// the one caller that removed it, so that a run's end is handled once by all
// instances of the program.
bool forget_started_run(const std::string& data_dir, int pid);

// Whether the run's terminal is that very process and still runs (a pid that
// was reused since is never the run).
bool started_run_lives(const StartedRun& run);

// The recorded run of this executable that lives, or starts: a terminal this program starts
// counts as running from the start on. None while no such run does.
std::optional<StartedRun> live_started_run_of_terminal(const std::string& terminal_exe);

}  // namespace lrv
