#pragma once

#include <string>
#include <string_view>

namespace lrv::host {

inline constexpr std::string_view default_cloud_url = "https://cloud.lorvane.studio/api/studio";

// Where the cloud service answers: the base address the page puts its paths
// after, and the scheme, host and port that the cloud URL scope admits.
struct CloudEndpoint {
  std::string base_url;  // no trailing "/"
  std::string scheme;    // "https", or "http" for a loopback host
  std::string host;
  int port = 443;
};

// "localhost", "[::1]" or a dotted 127.x.y.z address.
bool loopback_host(std::string_view host);

// Reads an https address, or a plain http address on a loopback host (for
// tests); throws std::invalid_argument for anything else.
CloudEndpoint parse_cloud_endpoint(std::string_view url);

// From LRV_CLOUD_URL, else the production address.
CloudEndpoint cloud_endpoint();

}  // namespace lrv::host
