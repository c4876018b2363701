#include "terminal/terminal_roots.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "lib/text_codec.h"
#include "platform/known_folders.h"
#include "terminal/any_case_names.h"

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
  std::sort(names.begin(), names.end());
  return names;
}

void add_prefix(std::vector<std::string>& out, const fs::path& prefix) {
  if (!is_dir(prefix / "drive_c")) return;
  std::error_code ec;
  fs::path canonical = fs::canonical(prefix, ec);
  for (const auto& known : out) {
    std::error_code ec2;
    if (known == prefix.string() || (!ec && fs::canonical(known, ec2) == canonical)) return;
  }
  out.push_back(prefix.string());
}

}  // namespace

std::vector<std::string> wine_prefixes() {
  std::vector<std::string> out;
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

std::string wine_user() {
  if (const char* user = std::getenv("USER"); user && *user) return user;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_name;
  return {};
}

std::optional<std::string> prefix_roaming_folder(const std::string& prefix) {
  std::string user = wine_user();
  if (user.empty()) return std::nullopt;
  fs::path home = child_any_case(fs::path(prefix) / "drive_c" / "users", user);
  fs::path roaming = child_any_case(child_any_case(home, "AppData"), "Roaming");
  if (!is_dir(roaming)) roaming = child_any_case(home, "Application Data");
  if (!is_dir(roaming)) return std::nullopt;
  return roaming.string();
}

std::string prefix_roaming_path(const std::string& prefix) {
  if (auto roaming = prefix_roaming_folder(prefix)) return *roaming;
  fs::path home = child_any_case(fs::path(prefix) / "drive_c" / "users", wine_user());
  return (child_any_case(home, "AppData") / "Roaming").string();
}

std::vector<std::string> terminal_roaming_folders() {
  if (const char* appdata = std::getenv("APPDATA")) {
    if (utf8_lossy(appdata) != appdata) return {};
    return {appdata};
  }
  std::vector<std::string> out;
  for (const auto& prefix : wine_prefixes()) {
    if (auto roaming = prefix_roaming_folder(prefix)) out.push_back(std::move(*roaming));
  }
  return out;
}

}  // namespace lrv
