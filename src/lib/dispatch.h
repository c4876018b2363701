#pragma once

#include <string_view>

#include "host/bridge.h"

namespace lrv {

// The program's command handler: answers a known command and returns true,
// returns false (unanswered) for any other name.
bool dispatch_command(host::CommandCall call);

// Commands that only set a flag and are answered at once, even while a long
// command holds the command thread.
bool runs_at_once(std::string_view name);

}  // namespace lrv
