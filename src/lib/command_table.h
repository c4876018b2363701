#pragma once

#include <string_view>
#include <unordered_map>

#include "host/answer.h"
#include "host/bridge.h"

namespace lrv {

// Reads a command's arguments, runs its body and gives its answer.
using CommandBody = host::Answer (*)(const host::CommandCall& call);

const std::unordered_map<std::string_view, CommandBody>& command_table();

}  // namespace lrv
