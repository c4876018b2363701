#pragma once

#include <cstdint>
#include <string>

#include "lib/result.h"

namespace lrv::tester {

// Starts a terminal with its window on the one argument "/config:" + the
// configuration file (in the form the program sees paths), and remembers the
// process so that it can be ended later. Answers the pid, or the system's text.
Result<int> start_terminal(const std::string& terminal_exe, const std::string& config_path);

// Ends a terminal that this program started, when that very process still
// runs (a pid that was reused since is never touched). Fails when the pid is
// not one of the terminals this program started, or ending it fails.
Result<std::nullptr_t> end_started_terminal(std::uint32_t pid);

}  // namespace lrv::tester
