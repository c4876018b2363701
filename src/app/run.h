#pragma once

#include "app/host.h"

namespace lrv {

// Start-up: registers the host services and the command handler, builds the
// application context on its own thread, then runs the host. Never returns.
[[noreturn]] void run(const host::HostOptions& options);

// Start-up failures end the process with this code.
inline constexpr int start_up_failure_exit = 101;

}  // namespace lrv
