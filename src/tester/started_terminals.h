#pragma once

#include <cstdint>
#include <string>

#include "lib/result.h"
#include "terminal/terminal_start.h"

namespace lrv::tester {

// Starts a terminal on a configuration as start_terminal_on does, and
// remembers the process so that it can be ended later.
Result<StartedTerminal> start_terminal(const std::string& terminal_exe, const std::string& data_dir,
                                       const std::string& config_name, const std::string& config_text);

// Ends a terminal that this program started, when that very process still
// runs (a pid that was reused since is never touched). Fails when the pid is
// not one of the terminals this program started, or ending it fails.
Result<std::nullptr_t> end_started_terminal(std::uint32_t pid);

}  // namespace lrv::tester
