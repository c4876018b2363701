#pragma once

#include <functional>
#include <optional>
#include <string>

#include "config/app_context.h"
#include "host/bridge.h"
#include "host/serve/serve_mode.h"

namespace lrv::host {

struct HostOptions {
  bool serve = false;
  // None: the port of the last run (see serve_on_kept_port).
  std::optional<int> port;
  // Receives the serve-mode address line once the socket listens.
  std::function<void(const std::string&)> announce;
};

// Builds the host from the builder and the context and runs it; returns the
// event loop's exit code. Throws when the host cannot be built or run.
int run_host(HostBuilder builder, const config::AppContext& context, const HostOptions& options);

}  // namespace lrv::host
