#include "app/path_access.h"

#include "host/picked_paths.h"
#include "host/scopes.h"
#include "terminal/terminal_discovery.h"

namespace lrv {

namespace {

// Both the entry and what it resolves to lie below a data folder that discovery finds now.
bool inside_data_folder(const host::ScopedPath& path) {
  for (const auto& terminal : discovery::discover_mt5().instances) {
    auto folder = host::resolve_scoped_path(terminal.data_dir);
    if (!folder) continue;
    std::string prefix = folder->resolved == "/" ? "/" : folder->resolved + "/";
    if (path.entry.starts_with(prefix) && path.resolved.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> path_refusal(const std::string& path) {
  if (host::was_picked(path)) return std::nullopt;
  auto resolved = host::resolve_scoped_path(path);
  if (resolved && inside_data_folder(*resolved)) return std::nullopt;
  return "path not allowed: " + path;
}

}  // namespace lrv
