/*
 * Decides whether a URL or a file path lies within a scope's allow and deny lists. A URL is parsed
 * once and matched against the patterns by scheme, host and port. A path is first resolved link by
 * link into two forms, and both must pass. In either case a deny match outweighs an allow match,
 * and text that cannot be parsed or resolved is refused. Resolving reads the file system, so an
 * answer reflects the links as they stood during the call.
 */
#include "host/scopes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "host/url_parts.h"
#include "platform/known_folders.h"

namespace lrv::host {

namespace {

using Kind = config::ScopeEntry::Kind;
constexpr std::string_view cloud_host_var = "$CLOUD_HOST";

bool url_matches(std::string pattern, const UrlParts& url, const CloudEndpoint* cloud) {
  if (auto at = pattern.find(cloud_host_var); at != std::string::npos) {
    if (!cloud) return false;
    UrlParts endpoint{cloud->scheme, true, false, cloud->host, cloud->port, {}};
    pattern.replace(at, cloud_host_var.size(), authority_of(endpoint));
    if (cloud->scheme == "http" && pattern.starts_with("https://")) pattern.erase(4, 1);
  }
  auto colon = pattern.find(':');
  if (colon == std::string::npos || url.scheme != pattern.substr(0, colon)) return false;
  std::string_view rest = std::string_view(pattern).substr(colon + 1);
  if (rest == "*") return true;
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  if (rest == "*") return url.has_authority;
  auto slash = rest.find('/');
  if (slash == std::string_view::npos || rest.substr(slash) != "/*") return false;
  if (!url.has_authority || url.has_userinfo) return false;
  std::string_view host_pattern = rest.substr(0, slash);
  bool subdomains = host_pattern.starts_with("*.");
  if (subdomains) host_pattern.remove_prefix(2);
  // The pattern's host goes through the same parser, under the URL's scheme, so that hosts and
  // ports are compared in the same form.
  auto base = parse_url(url.scheme + "://" + std::string(host_pattern));
  if (!base || base->port != url.port) return false;
  if (!subdomains) return url.host == base->host;
  // Something must stand before the dot: "*.example.com" takes "a.example.com" but neither
  // "example.com" nor "badexample.com".
  return url.host.size() > base->host.size() + 1 && url.host.ends_with("." + base->host);
}

bool any_url(const std::vector<config::ScopeEntry>& entries, const UrlParts& url,
             const CloudEndpoint* cloud) {
  for (const auto& e : entries)
    if (e.kind == Kind::url && url_matches(e.pattern, url, cloud)) return true;
  return false;
}

// Follows every link from the root down, dangling ones too; the components
// hold no "..", but link targets may.
std::optional<std::string> resolve_links(std::vector<std::string> pending) {
  // The prefix resolved so far, where empty stands for the root. `pending` is a stack with the
  // next component at its back, which is why callers pass the parts reversed.
  std::string out;
  int hops = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The prefix holds no links any more, so cutting its last name gives the true parent: "/a/b"
      // becomes "/a", and the root stays the root.
      out.erase(out.empty() ? 0 : out.rfind('/'));
      continue;
    }
    std::string candidate = out + "/" + part;
    struct stat st {};
    // A name that lstat cannot find is kept as it stands, so a file yet to be created, or the
    // missing target of a link, still resolves.
    if (lstat(candidate.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = std::move(candidate);
      continue;
    }
    // Bounds link loops: the 41st link followed gives up.
    if (++hops > 40) return std::nullopt;
    // One byte more than the reported length, so a completely filled buffer shows that the target
    // may have been cut short.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = readlink(candidate.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    // An absolute target starts again from the root; a relative one goes on from the link's
    // folder, as the link's own name was never added to `out`.
    if (target.starts_with("/")) out.clear();
    std::size_t start = pending.size();
    for (std::size_t pos = 0; pos <= target.size();) {
      std::size_t next = target.find('/', pos);
      if (next == std::string::npos) next = target.size();
      // Inserting each piece at the same index reverses them: with "c" pending, the target "x/y"
      // gives c, x and then c, y, x, so "x" is taken next.
      pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(start), target.substr(pos, next - pos));
      pos = next + 1;
    }
  }
  return out.empty() ? "/" : out;
}

std::optional<std::vector<std::string>> components(std::string_view path) {
  std::vector<std::string> parts;
  for (std::size_t pos = 0; pos <= path.size();) {
    std::size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    std::string_view part = path.substr(pos, next - pos);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    pos = next + 1;
  }
  return parts;
}

std::optional<std::string> resolve_absolute(std::string_view path) {
  auto parts = components(path);
  if (!parts) return std::nullopt;
  return resolve_links({parts->rbegin(), parts->rend()});
}

// The folder is resolved as well, because the paths compared with it have their links resolved.
std::optional<std::string> folder_of(std::string_view variable) {
  using platform::KnownFolder;
  if (variable == "$DOCUMENT") return resolve_absolute(platform::known_folder(KnownFolder::documents));
  if (variable == "$DESKTOP") return resolve_absolute(platform::known_folder(KnownFolder::desktop));
  if (variable == "$DOWNLOAD") return resolve_absolute(platform::known_folder(KnownFolder::downloads));
  return std::nullopt;
}

bool path_matches(std::string_view pattern, const std::string& path) {
  bool below = pattern.ends_with("/**");
  if (below) pattern.remove_suffix(3);
  auto folder = folder_of(pattern);
  if (!folder) return false;
  if (!below) return path == *folder;
  // The closing slash keeps "/home/u/Docs" from matching "/home/u/Docs2/x". The folder itself does
  // not count as below it.
  std::string prefix = *folder == "/" ? "/" : *folder + "/";
  return path.size() > prefix.size() && path.starts_with(prefix);
}

bool any_path(const std::vector<config::ScopeEntry>& entries, const std::string& path) {
  for (const auto& e : entries)
    if (e.kind == Kind::path && path_matches(e.pattern, path)) return true;
  return false;
}

bool one_path_allowed(const config::ScopeSet& scope, const std::string& path) {
  return any_path(scope.allow, path) && !any_path(scope.deny, path);
}

}  // namespace

bool url_allowed(const config::ScopeSet& scope, std::string_view text, const CloudEndpoint* cloud) {
  auto url = parse_url(text);
  return url && any_url(scope.allow, *url, cloud) && !any_url(scope.deny, *url, cloud);
}

std::optional<ScopedPath> resolve_scoped_path(std::string_view given) {
  if (given.empty() || given.front() != '/' || given.find('\0') != std::string_view::npos)
    return std::nullopt;
  auto parts = components(given);
  if (!parts) return std::nullopt;
  if (parts->empty()) return ScopedPath{"/", "/"};
  // The last name is set aside so that only its folder is resolved. If "/a/l" links to "/b/f" and
  // "/a" is a plain folder, the entry is "/a/l" and the resolved path "/b/f".
  std::string name = parts->back();
  parts->pop_back();
  auto folder = resolve_links({parts->rbegin(), parts->rend()});
  if (!folder) return std::nullopt;
  std::string entry = (*folder == "/" ? "" : *folder) + "/" + name;
  auto resolved = resolve_absolute(entry);
  if (!resolved) return std::nullopt;
  return ScopedPath{*resolved, entry};
}

bool path_allowed(const config::ScopeSet& scope, const ScopedPath& path) {
  // Testing the entry alone would admit a link that leads out of the scope; testing the target
  // alone would admit a link that itself lies outside.
  return one_path_allowed(scope, path.entry) && one_path_allowed(scope, path.resolved);
}

std::optional<ScopedPath> admit_path(const config::ScopeSet& scope, std::string_view given) {
  auto path = resolve_scoped_path(given);
  if (!path || !path_allowed(scope, *path)) return std::nullopt;
  return path;
}

}  // namespace lrv::host
