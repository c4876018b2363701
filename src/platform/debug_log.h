#pragma once

#include <string_view>

namespace lrv::platform {

// True while LRV_LOG=debug is set.
bool debug_logging();

// With debug logging on, writes "lrv: " and the line to standard error.
void debug_log(std::string_view line);

}  // namespace lrv::platform
