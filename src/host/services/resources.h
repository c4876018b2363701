#pragma once

#include <memory>

#include "host/service_registry.h"
#include "host/services/resource_table.h"

namespace lrv::host {

// "resources": close {rid} releases whatever the id names; an id that names
// nothing (already released) answers null as well.
HostService make_resources_service(std::shared_ptr<ResourceTable> table = shared_resources());

}  // namespace lrv::host
