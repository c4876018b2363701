#pragma once

#include <string_view>

namespace lrv::host {

// Content-Security-Policy of the packed page: only our own scripts, no
// frames, plugins or outside connections.
inline constexpr std::string_view page_security_policy =
    "default-src 'self'; script-src 'self'; object-src 'none'; base-uri 'none'; "
    "frame-src 'none'; form-action 'none'; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; img-src 'self' data: blob:; connect-src 'self'";

}  // namespace lrv::host
