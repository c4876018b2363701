/*
 * Finds roaming application-data folders from the environment and the disk. A set APPDATA ends the
 * search at once; without it, Wine prefixes are gathered and the user folders of each are listed.
 * Prefixes pass through one check that drops duplicates and folders without drive_c, so the order
 * of the calls sets the order of the result. A folder that cannot be read counts as absent and
 * raises no error.
 */
#include "lib/terminal_roots.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "lib/text_codec.h"
#include "platform/known_folders.h"

namespace lrv {

namespace fs = std::filesystem;

namespace {

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The names of the folders directly in `dir`, sorted; none when it cannot be listed.
std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (is_dir(it->path())) names.push_back(it->path().filename().string());
  }
  // Directory iteration has no fixed order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

void add_prefix(std::vector<std::string>& out, const fs::path& prefix) {
  if (!is_dir(prefix / "drive_c")) return;
  std::error_code ec;
  fs::path canonical = fs::canonical(prefix, ec);
  for (const auto& known : out) {
    std::error_code ec2;
    // Equal text is a duplicate even when canonical() fails; the canonical form also catches
    // links, as when ~/.mt5 points to ~/.wine.
    if (known == prefix.string() || (!ec && fs::canonical(known, ec2) == canonical)) return;
  }
  out.push_back(prefix.string());
}

}  // namespace

std::vector<std::string> wine_prefixes() {
  std::vector<std::string> out;
  // A relative WINEPREFIX is passed over.
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix == '/') add_prefix(out, prefix);
  fs::path home = platform::home_dir();
  if (home.empty()) return out;
  add_prefix(out, home / ".wine");
  add_prefix(out, home / ".mt5");
  for (const auto& name : folder_names(home)) {
    std::error_code ec;
    if (fs::is_regular_file(home / name / "system.reg", ec)) add_prefix(out, home / name);
  }
  return out;
}

std::vector<std::string> prefix_roaming_folders(const std::string& prefix) {
  std::vector<std::string> out;
  fs::path users = fs::path(prefix) / "drive_c" / "users";
  for (const auto& user : folder_names(users)) {
    for (fs::path roaming : {users / user / "AppData" / "Roaming", users / user / "Application Data"}) {
      if (is_dir(roaming)) {
        out.push_back(roaming.string());
        // One folder per user: "Application Data" counts only when AppData/Roaming is not there.
        break;
      }
    }
  }
  return out;
}

std::optional<std::string> prefix_roaming_folder(const std::string& prefix) {
  auto all = prefix_roaming_folders(prefix);
  if (all.empty()) return std::nullopt;
  if (const char* user = std::getenv("USER"); user && *user) {
    // With USER=u, users/u/AppData/Roaming lies two levels below users/u but users/u/Application
    // Data only one, so both ancestors are compared.
    fs::path own = fs::path(prefix) / "drive_c" / "users" / user;
    for (const auto& roaming : all) {
      if (fs::path(roaming).parent_path() == own || fs::path(roaming).parent_path().parent_path() == own)
        return roaming;
    }
  }
  return all.front();
}

std::vector<std::string> terminal_roaming_folders() {
  if (const char* appdata = std::getenv("APPDATA")) {
    // A value that decoding would change is refused, and the prefixes are not searched in its
    // place.
    if (utf8_lossy(appdata) != appdata) return {};
    return {appdata};
  }
  std::vector<std::string> out;
  for (const auto& prefix : wine_prefixes()) {
    for (auto& roaming : prefix_roaming_folders(prefix)) out.push_back(std::move(roaming));
  }
  return out;
}

}  // namespace lrv
