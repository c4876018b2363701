#pragma once

#include <string>

#include "config/app_context.h"
#include "host/call_queue.h"

namespace lrv::host {

// Opens the window "main" on the packed page and runs the GTK main loop
// until the window closes. Throws when no display can be opened.
int run_window(CallQueue& queue, const config::AppContext& context, const std::string& init_script);

}  // namespace lrv::host
