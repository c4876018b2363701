#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "host/url_parts.h"
#include "rules.h"

namespace lrv::fuzzing {

namespace url_rules {

inline std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The authority of an absolute URL: the text between "//" (right after the scheme's ":") and the
// first "/", "?" or "#"; none when the URL has no "//".
inline std::optional<std::string_view> authority(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(colon + 1, 2) != "//") return std::nullopt;
  std::string_view rest = text.substr(colon + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

// The host within an authority: after any user info (up to the last "@"), before any ":port"
// (outside the brackets of an IPv6 address).
inline std::string_view host_of(std::string_view authority) {
  const std::size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  const std::size_t bracket = host.rfind(']');
  const std::size_t port = host.rfind(':');
  if (port != std::string_view::npos && (bracket == std::string_view::npos || port > bracket))
    host = host.substr(0, port);
  return host;
}

}  // namespace url_rules

inline std::string url_parts_breach(std::string_view text, const std::optional<host::UrlParts>& url) {
  using namespace url_rules;
  Rules rules;
  if (!url) return rules.broken();
  rules.check(std::none_of(text.begin(), text.end(),
                           [](char c) {
                             const auto b = static_cast<unsigned char>(c);
                             return b <= 0x20 || b == 0x7f || c == '\\';
                           }),
              "a URL read holds no blank, control character or backslash");
  rules.check(!url->scheme.empty() && lower(text.substr(0, text.find(':'))) == url->scheme,
              "the scheme is the text before the first \":\", in lowercase");
  rules.check(lower(url->host) == url->host, "the host is lowercase");
  rules.check(url->port >= 0 && url->port <= 65535, "the port is a port");
  const auto auth = authority(text);
  rules.check(url->has_authority == auth.has_value(),
              "a URL has an authority when \"//\" follows its scheme");
  if (auth) {
    rules.check(
        url->host == lower(host_of(*auth)),
        "the host is the text between \"//\" and the first \"/\", \"?\" or \"#\", after any user info and "
        "before any port");
    rules.check(url->has_userinfo == (auth->find('@') != std::string_view::npos),
                "user info is what the authority holds before an \"@\"");
  }
  rules.check(url->scheme.size() + url->host.size() + url->rest.size() <= text.size(),
              "the parts come from the text");
  return rules.broken();
}

}  // namespace lrv::fuzzing
