#pragma once

#include <functional>
#include <string>

#include "host/service_registry.h"

namespace lrv::host {

// Hands an address or folder to the system's default handler; answers an
// empty text when it was started, else why not.
using OpenWithSystem = std::function<std::string(const std::string& target)>;

// xdg-open, started with an argument vector (no shell) and not waited for.
std::string open_with_xdg_open(const std::string& target);

// "opener": open_url {url} for the mailto:, tel:, http: and https: addresses
// of its scope, open_path {path} for folders in its scope. A call that names
// a program to open with ({with}) is refused. Its init script sends clicks on
// links that leave the page (target "_blank", Ctrl or Shift) to open_url.
HostService make_opener_service(OpenWithSystem open = open_with_xdg_open);

}  // namespace lrv::host
