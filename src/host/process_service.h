#pragma once

#include "host/service_registry.h"

namespace lrv::host {

// "process": restart {} starts the program anew in place of this process
// (same executable, same arguments), so the call never answers unless the
// restart fails.
HostService make_process_service();

}  // namespace lrv::host
