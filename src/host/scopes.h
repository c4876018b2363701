#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/grants.h"
#include "host/cloud_endpoint.h"

namespace lrv::host {

// Whether the parsed URL matches an allow entry and no deny entry of the
// scope. "$CLOUD_HOST" in a pattern stands for the cloud service's host and
// port, and its "https" for the endpoint's scheme; without an endpoint such
// a pattern matches nothing.
bool url_allowed(const config::ScopeSet& scope, std::string_view url, const CloudEndpoint* cloud = nullptr);

// An absolute path with every link resolved, also a dangling one. `entry` is
// the directory entry itself (its folder resolved, its own name kept), so a
// link can be removed without touching what it points to.
struct ScopedPath {
  std::string resolved;
  std::string entry;
};

// Nullopt for an empty or relative path, a NUL, a ".." component, or a link loop.
std::optional<ScopedPath> resolve_scoped_path(std::string_view given);

// Both the entry and what it resolves to must lie in the scope: a folder
// variable alone is that folder, "/**" after it anything below it.
bool path_allowed(const config::ScopeSet& scope, const ScopedPath& path);

// The given path, resolved, when the scope admits it.
std::optional<ScopedPath> admit_path(const config::ScopeSet& scope, std::string_view given);

}  // namespace lrv::host
