#pragma once

#include <string>
#include <string_view>

namespace lrv::host {

// Wraps a service's init script in its own function scope, with a local
// `hostCall(name, args)` that reaches the host through whichever transport
// the page has (the window's bridge, or serve mode with the run's token) and
// answers a promise of the value (rejected with the host's error text).
std::string page_script(std::string_view body);

}  // namespace lrv::host
