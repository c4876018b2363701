#pragma once

#include <string>
#include <string_view>

namespace lrv {

// A terminal start-up configuration that runs a script on a chart: "[StartUp]" with the symbol,
// period and script, then "[Common]" with "Login=" for a non-blank login and "Server=" only with it.
// Lines end in CR LF; login and server are trimmed.
std::string script_startup_config(std::string_view symbol, std::string_view period, std::string_view script,
                                  std::string_view login, std::string_view server);

}  // namespace lrv
