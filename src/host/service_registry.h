#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/answer.h"

namespace lrv::config {
struct AppContext;
}

namespace lrv::host {

using ServiceCall =
    std::function<Answer(std::string_view op, const nlohmann::json& args, const CallContext& ctx)>;

// A host service: answers "plugin:NAME|OP" calls; may add a script that runs
// before the page's own scripts, and may read its settings from the
// application context when the host is built.
struct HostService {
  std::string name;
  ServiceCall call;
  std::string init_script;
  std::function<void(const config::AppContext&)> setup = {};
};

using ServiceRegistry = std::vector<HostService>;

// Removes every service of the same name, then appends the new one.
void register_service(ServiceRegistry& registry, HostService service);
const HostService* find_service(const ServiceRegistry& registry, std::string_view name);

}  // namespace lrv::host
