#pragma once

#include <string_view>

#include "host/bridge.h"

namespace lrv {

// The program's command handler: answers a known command and returns true,
// returns false (unanswered) for any other name.
bool dispatch_command(host::CommandCall call);

// The lane the command table gives a command; the command lane for a name it
// does not know, which is answered there with "not found".
host::Lane command_lane(std::string_view name);

}  // namespace lrv
