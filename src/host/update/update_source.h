#pragma once

#include <string>
#include <string_view>

#include "config/app_context.h"

namespace lrv::host {

// Where the updater asks for a newer version, and the key that must have signed it.
struct UpdateSource {
  std::string endpoint;   // holds {{target}}, {{arch}} and {{current_version}}
  std::string pubkey;     // the Base64 of a minisign public-key file
  bool loopback = false;  // the endpoint is a loopback test address
};

// The compiled settings, with `url` (LRV_UPDATE_URL) in place of the endpoint
// when given, and `pubkey` (LRV_UPDATE_PUBKEY) in place of the key only
// together with a loopback `url`; null or empty means not given. Throws
// std::invalid_argument for an address that is neither https nor plain http
// on a loopback host.
UpdateSource resolve_update_source(const config::UpdaterSettings& compiled, const char* url,
                                   const char* pubkey);

// The same from the environment; says on standard error when LRV_UPDATE_PUBKEY goes unused.
UpdateSource update_source_from_env(const config::UpdaterSettings& compiled);

// The endpoint with "linux", "x86_64" and the version in its placeholders.
std::string update_check_url(std::string_view endpoint, std::string_view current_version);

// A package comes over https, or over plain http when the update address is a loopback one.
bool package_url_allowed(const UpdateSource& source, std::string_view url);

}  // namespace lrv::host
