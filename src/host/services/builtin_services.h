#pragma once

#include "config/app_context.h"
#include "host/bridge.h"
#include "host/service_registry.h"

namespace lrv::host {

// The services every host carries: "app" (version, name) and "path".
HostService make_app_service(const config::Identity& identity);
HostService make_path_service();

// The bridge the host builds: the registered services, then the ones every host carries.
Bridge build_bridge(HostBuilder builder, const config::AppContext& context);

}  // namespace lrv::host
