#pragma once

#include <cstdint>
#include <string>

#include "lib/result.h"
#include "terminal/started_runs.h"
#include "terminal/terminal_start.h"

namespace lrv::tester {

// Starts a terminal on a configuration as start_terminal_on does, with the
// run recorded on disk before the start (a record that cannot be written
// refuses the run) and completed with the process once it runs.
Result<StartedTerminal> start_terminal(StartedRun& run, const std::string& config_name,
                                       const std::string& config_text);

// Ends a terminal that this program (this instance or another, before or
// after a restart) started for a run, when that very process still runs (a
// pid that was reused since is never touched), and forgets the run. Fails when
// the pid is not one of the recorded runs, or ending it fails.
Result<std::nullptr_t> end_started_terminal(std::uint32_t pid);

}  // namespace lrv::tester
