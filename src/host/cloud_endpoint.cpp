#include "host/cloud_endpoint.h"

#include <cstdlib>
#include <stdexcept>

#include "host/url_parts.h"

namespace lrv::host {

bool loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

CloudEndpoint parse_cloud_endpoint(std::string_view url) {
  auto parts = parse_url(url);
  bool ok = parts && parts->has_authority && !parts->has_userinfo &&
            parts->rest.find_first_of("?#") == std::string::npos &&
            (parts->scheme == "https" || (parts->scheme == "http" && loopback_host(parts->host)));
  if (!ok)
    throw std::invalid_argument("LRV_CLOUD_URL must be an https address, or plain http on a loopback host: " +
                                std::string(url));
  std::string path = parts->rest;
  while (!path.empty() && path.back() == '/') path.pop_back();
  return CloudEndpoint{parts->scheme + "://" + authority_of(*parts) + path, parts->scheme, parts->host,
                       parts->port};
}

CloudEndpoint cloud_endpoint() {
  const char* v = std::getenv("LRV_CLOUD_URL");
  return parse_cloud_endpoint(v && *v ? std::string_view(v) : default_cloud_url);
}

}  // namespace lrv::host
