#pragma once

#include "config/app_context.h"
#include "host/service_registry.h"

namespace lrv::host {

// The services every host carries: "app" (version, name) and "path".
HostService make_app_service(const config::Identity& identity);
HostService make_path_service();

}  // namespace lrv::host
