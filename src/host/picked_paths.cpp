/*
 * Keeps the paths a dialog answered with in one process-wide set behind a mutex, and looks paths
 * up in it. Adding and asking both resolve the path first, so different spellings of one file
 * compare equal.
 */
#include "host/picked_paths.h"

#include <mutex>
#include <set>

#include "host/scopes.h"

namespace lrv::host {

namespace {

struct Picked {
  std::mutex mutex;
  std::set<std::string> paths;
};

Picked& picked() {
  static Picked record;
  return record;
}

// Anything but a string, null included, is ignored.
void remember_one(const nlohmann::json& path) {
  if (!path.is_string()) return;
  auto resolved = resolve_scoped_path(path.get_ref<const std::string&>());
  if (!resolved) return;
  std::lock_guard lock(picked().mutex);
  picked().paths.insert(resolved->resolved);
}

}  // namespace

void remember_picked(const nlohmann::json& answer) {
  if (!answer.is_array()) return remember_one(answer);
  for (const auto& path : answer) remember_one(path);
}

bool was_picked(const std::string& path) {
  auto resolved = resolve_scoped_path(path);
  if (!resolved) return false;
  std::lock_guard lock(picked().mutex);
  return picked().paths.count(resolved->resolved) > 0;
}

}  // namespace lrv::host
