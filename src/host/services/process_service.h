#pragma once

#include <string>

#include "host/service_registry.h"
#include "host/services/own_executable.h"

namespace lrv::host {

// "process": restart {} starts the program anew in place of this process
// (the same arguments), so the call never answers unless the restart fails.
// It runs `executable`, the program's file as resolved when the service was
// made at start, so that an installed update is what starts.
HostService make_process_service(std::string executable = own_executable_path());

}  // namespace lrv::host
