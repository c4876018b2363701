/*
 * Builds the bridge from the builder's services and handler, adds the built-in services, and runs
 * it behind a local server or a window. Both ways take their calls through the same queue.
 */
#include "host/host.h"

#include "host/builtin_services.h"
#include "host/call_queue.h"
#include "host/event_channels.h"
#include "host/resources.h"
#include "host/window.h"

namespace lrv::host {

Bridge build_bridge(HostBuilder builder, const config::AppContext& context) {
  Bridge bridge{std::move(builder.services), std::move(builder.handler), context.grants};
  // Runs before the built-in services join the list, so only the builder's own are set up here.
  for (const HostService& s : bridge.services)
    if (s.setup) s.setup(context);
  register_service(bridge.services, make_app_service(context.identity));
  register_service(bridge.services, make_path_service());
  register_service(bridge.services, make_resources_service());
  register_service(bridge.services, make_channel_service());
  return bridge;
}

int run_host(HostBuilder builder, const config::AppContext& context, const HostOptions& options) {
  // Copied first, because the builder is moved away next.
  CommandLanes command_lanes = builder.command_lanes;
  Bridge bridge = build_bridge(std::move(builder), context);
  std::string init_script;
  // Gathered now, since the queue takes the bridge over below.
  for (const HostService& s : bridge.services) init_script += s.init_script;
  CallQueue queue(std::move(bridge), std::move(command_lanes));
  if (options.serve) {
    ServeMode serve(queue, context, options.port);
    if (options.announce) options.announce(serve.address());
    serve.listen();
    return 0;
  }
  return run_window(queue, context, init_script);
}

}  // namespace lrv::host
