/*
 * Decides which address the updater asks and which public key it trusts, and which package
 * addresses it accepts. Environment values may replace the compiled ones, but a replacement key
 * counts only with a loopback address. Addresses are checked while the source is resolved, so an
 * UpdateSource returned from here has passed checked_endpoint, and its `loopback` flag later
 * decides whether package_url_allowed accepts plain http.
 */
#include "host/update/update_source.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "host/cloud_endpoint.h"
#include "host/url_parts.h"

namespace lrv::host {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so a replacement that contains `from` is not
  // replaced again and the loop ends. `from` must not be empty.
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

// Whether the address is loopback; throws when it is not one the updater may ask.
bool checked_endpoint(std::string_view endpoint, std::string_view setting) {
  // The placeholders are filled before parsing, so the check sees an address of the form that is
  // really requested; "0.0.0" serves only this check.
  auto parts = parse_url(update_check_url(endpoint, "0.0.0"));
  bool loopback = parts && parts->has_authority && loopback_host(parts->host);
  // User names and passwords in the address are refused, for https as well.
  if (!parts || !parts->has_authority || parts->has_userinfo ||
      !(parts->scheme == "https" || (parts->scheme == "http" && loopback)))
    throw std::invalid_argument(
        std::string(setting) +
        " must be an https address, or plain http on a loopback host: " + std::string(endpoint));
  return loopback;
}

bool given(const char* v) { return v && *v; }

}  // namespace

UpdateSource resolve_update_source(const config::UpdaterSettings& compiled, const char* url,
                                   const char* pubkey) {
  if (given(url)) {
    bool loopback = checked_endpoint(url, "LRV_UPDATE_URL");
    // With a `url` that is not loopback the compiled key stays in force, so changing the address
    // alone does not change whose signature counts.
    return UpdateSource{url, loopback && given(pubkey) ? std::string(pubkey) : compiled.pubkey, loopback};
  }
  if (compiled.endpoints.empty()) throw std::invalid_argument("no update endpoint is configured");
  // Only the first configured endpoint is used.
  const std::string& endpoint = compiled.endpoints.front();
  return UpdateSource{endpoint, compiled.pubkey, checked_endpoint(endpoint, "the update endpoint")};
}

UpdateSource update_source_from_env(const config::UpdaterSettings& compiled) {
  const char* url = std::getenv("LRV_UPDATE_URL");
  const char* pubkey = std::getenv("LRV_UPDATE_PUBKEY");
  UpdateSource source = resolve_update_source(compiled, url, pubkey);
  // Compares the texts, so no message appears when the variable repeats the key already in use.
  if (given(pubkey) && source.pubkey != pubkey)
    std::fprintf(stderr,
                 "lrv: LRV_UPDATE_PUBKEY is ignored: it counts only with a loopback LRV_UPDATE_URL\n");
  return source;
}

std::string update_check_url(std::string_view endpoint, std::string_view current_version) {
  std::string url(endpoint);
  replace_all(url, "{{target}}", "linux");
  replace_all(url, "{{arch}}", "x86_64");
  // Filled last, so placeholder-like text inside the version is not expanded by the two steps
  // above.
  replace_all(url, "{{current_version}}", current_version);
  return url;
}

bool package_url_allowed(const UpdateSource& source, std::string_view url) {
  auto parts = parse_url(url);
  if (!parts || !parts->has_authority || parts->has_userinfo) return false;
  // `source.loopback` describes the update address, not `url`; with an https endpoint elsewhere a
  // plain http package is refused.
  return parts->scheme == "https" || (parts->scheme == "http" && source.loopback);
}

}  // namespace lrv::host
