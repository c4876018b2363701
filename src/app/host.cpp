#include "app/host.h"

#include "app/kept_port.h"
#include "host/call_queue.h"
#include "host/services/builtin_services.h"
#include "host/window/window.h"

namespace lrv::host {

int run_host(HostBuilder builder, const config::AppContext& context, const HostOptions& options) {
  CommandLanes command_lanes = builder.command_lanes;
  Bridge bridge = build_bridge(std::move(builder), context);
  std::string init_script;
  for (const HostService& s : bridge.services) init_script += s.init_script;
  CallQueue queue(std::move(bridge), std::move(command_lanes));
  if (options.serve) {
    std::unique_ptr<ServeMode> serve = serve_on_kept_port(queue, context, options.port);
    if (options.announce) options.announce(serve->address());
    serve->listen();
    return 0;
  }
  return run_window(queue, context, init_script);
}

}  // namespace lrv::host
