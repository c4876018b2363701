#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lrv::host {

// An absolute URL split into the parts the scopes look at. Scheme and host
// are lowercase; `port` is the explicit port or the scheme's default (0 when
// the scheme has none).
struct UrlParts {
  std::string scheme;
  bool has_authority = false;
  bool has_userinfo = false;
  std::string host;
  int port = 0;
  std::string rest;  // path, query and fragment, or the opaque part ("mailto:x" -> "x")
};

// Nullopt for text that is no absolute URL, or holds blanks, control
// characters, backslashes, or a host or port we do not read the same way
// every HTTP client does.
std::optional<UrlParts> parse_url(std::string_view text);

int default_port(std::string_view scheme);

// "host" or "host:port" when the port is not the scheme's default.
std::string authority_of(const UrlParts& url);

}  // namespace lrv::host
