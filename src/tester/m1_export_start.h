#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "history/m1_export.h"
#include "lib/result.h"

namespace lrv::tester {

// "start_m1_export": writes and compiles the script, writes the request and the configuration,
// closes a running terminal of the executable (which would refuse a second copy), and starts the
// terminal on them.
Result<history::ScriptLaunch> start_m1_export(const std::string& terminal_exe, const std::string& data_dir,
                                              const std::vector<std::string>& symbols, int64_t from_unix,
                                              int64_t to_unix, const std::string& login,
                                              const std::string& server);

}  // namespace lrv::tester
