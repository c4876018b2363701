#pragma once

#include <string_view>
#include <unordered_map>

#include "lib/command.h"

namespace lrv {

// Every command the page can call, by exact name, with its lane.
const std::unordered_map<std::string_view, CommandEntry>& command_table();

}  // namespace lrv
