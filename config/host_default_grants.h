#pragma once

#include <string_view>
#include <vector>

namespace lrv::config {

// The host's default set for its own services (app, event, image, menu, path,
// resources, tray, webview, window): command keys granted without a scope.
const std::vector<std::string_view>& host_default_commands();

}  // namespace lrv::config
