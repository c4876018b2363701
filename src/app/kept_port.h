#pragma once

#include <memory>
#include <optional>

#include "config/app_context.h"
#include "host/call_queue.h"
#include "host/serve/serve_mode.h"

namespace lrv {

// Serve mode on `port` when one is given (0: any free port); without one, on the port of its
// last run when that is free, else on a free one, kept in the program's folder for the next run,
// so that the page keeps its origin and its local storage. The page's settings are kept in that
// folder too, and come back where the port had to change. Throws when it cannot listen.
std::unique_ptr<host::ServeMode> serve_on_kept_port(host::CallQueue& queue, const config::AppContext& context,
                                                    std::optional<int> port);

}  // namespace lrv
