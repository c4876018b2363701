/*
 * Keeps services in a vector looked up by name, where a later registration replaces an earlier
 * one.
 */
#include "host/service_registry.h"

#include <algorithm>

namespace lrv::host {

void register_service(ServiceRegistry& registry, HostService service) {
  std::erase_if(registry, [&](const HostService& s) { return s.name == service.name; });
  registry.push_back(std::move(service));
}

const HostService* find_service(const ServiceRegistry& registry, std::string_view name) {
  auto it =
      std::find_if(registry.begin(), registry.end(), [&](const HostService& s) { return s.name == name; });
  // Points into the vector: a later register_service can leave it dangling.
  return it == registry.end() ? nullptr : &*it;
}

}  // namespace lrv::host
