#pragma once

#include <memory>

#include "host/resource_table.h"
#include "host/service_registry.h"

namespace lrv::host {

// "resources": close {rid} releases whatever the id names; an id that names
// nothing (already released) answers null as well.
HostService make_resources_service(std::shared_ptr<ResourceTable> table = shared_resources());

}  // namespace lrv::host
