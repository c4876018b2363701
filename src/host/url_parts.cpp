#include "host/url_parts.h"

#include <algorithm>
#include <cctype>

#include "host/text_case.h"

namespace lrv::host {

namespace {

bool scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool bracketed_host(std::string_view h) {
  // At least one character must stand between the brackets, so "[]" is refused. The characters are
  // checked, not whether they form a valid address.
  if (h.size() < 3 || h.front() != '[' || h.back() != ']') return false;
  return std::all_of(h.begin() + 1, h.end() - 1, [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
  });
}

}  // namespace

int default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return 0;
}

std::optional<UrlParts> parse_url(std::string_view text) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '\\') return std::nullopt;
  }
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front())) ||
      !std::all_of(scheme.begin(), scheme.end(), scheme_char))
    return std::nullopt;
  UrlParts url;
  url.scheme = lower_case(scheme);
  std::string_view after = text.substr(colon + 1);
  // Without "//" there is no host to read: has_authority stays false, the host stays empty and the
  // port 0.
  if (!after.starts_with("//")) {
    url.rest = std::string(after);
    return url;
  }
  url.has_authority = true;
  after.remove_prefix(2);
  std::size_t end = after.find_first_of("/?#");
  std::string_view authority = after.substr(0, end);
  url.rest = end == std::string_view::npos ? std::string() : std::string(after.substr(end));
  // The last "@" ends the user part, so in "a@b@c" the host is "c". The user part is dropped, and
  // has_userinfo is the one trace a caller has of it.
  auto at = authority.rfind('@');
  if (at != std::string_view::npos) {
    url.has_userinfo = true;
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority, port;
  auto port_colon = authority.rfind(':');
  // A "]" after the last colon means that the colon belongs to a bracketed address: "[::1]" has no
  // port, while "[::1]:80" splits into "[::1]" and 80.
  if (port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
    host = authority.substr(0, port_colon);
    port = authority.substr(port_colon + 1);
    // A colon with nothing after it is refused. Five digits at most keep std::stoi below from
    // overflowing; 99999 gets through here and falls to the range check.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit))
      return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  if (host.front() == '[' ? !bracketed_host(host) : !std::all_of(host.begin(), host.end(), host_char))
    return std::nullopt;
  url.host = lower_case(host);
  url.port = port.empty() ? default_port(url.scheme) : std::stoi(std::string(port));
  // Only an explicit port is checked, since a scheme without a default rightly leaves 0 here.
  if (!port.empty() && (url.port <= 0 || url.port > 65535)) return std::nullopt;
  return url;
}

std::string authority_of(const UrlParts& url) {
  // "https" with 443 gives the bare host and with 8443 "host:8443". A scheme without a default and
  // without an explicit port compares 0 with 0 and gives the bare host too.
  if (url.port == default_port(url.scheme)) return url.host;
  return url.host + ":" + std::to_string(url.port);
}

}  // namespace lrv::host
