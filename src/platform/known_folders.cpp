/*
 * Resolves the home, configuration, data and user folders. Environment variables come first, then
 * the user-dirs file or the password database, then fixed defaults. The user-dirs lookup depends
 * on the configuration and home folders and answers an empty string when it has nothing usable,
 * which makes the caller fall back to a folder under home.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace lrv::platform {

namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Reads XDG_<key>_DIR from user-dirs.dirs ("$HOME/..." or an absolute path).
std::string user_dir_entry(std::string_view key) {
  // A missing file makes the stream fail, so the loop does not run and the result is empty.
  std::ifstream in(config_home() + "/user-dirs.dirs");
  std::string line, wanted = "XDG_" + std::string(key) + "_DIR=";
  while (std::getline(in, line)) {
    if (!line.starts_with(wanted)) continue;
    std::string value = line.substr(wanted.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // "$HOME" has 5 characters: with home /home/u, "$HOME/Docs" becomes /home/u/Docs.
    if (value.starts_with("$HOME")) value = home_dir() + value.substr(5);
    // A relative value is skipped and the search goes on, so a later line for the same key can
    // still count.
    if (!value.starts_with("/")) continue;
    // A folder set to the home folder (or the root) is switched off: its scope must not become the whole
    // home.
    auto normal = [](const std::string& p) {
      std::filesystem::path n = std::filesystem::path(p).lexically_normal();
      // A trailing slash leaves an empty file name: /home/u/ becomes /home/u, so both spellings
      // compare equal.
      return n.has_filename() ? n : n.parent_path();
    };
    if (normal(value) == normal(home_dir()) || normal(value) == "/") return {};
    return value;
  }
  return {};
}

}  // namespace

std::string home_dir() {
  std::string home = env_or_empty("HOME");
  if (!home.empty()) return home;
  // Without HOME, the password entry of the real user id decides.
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return "/";
}

std::string config_home() {
  std::string v = env_or_empty("XDG_CONFIG_HOME");
  return v.empty() ? home_dir() + "/.config" : v;
}

std::string data_home() {
  std::string v = env_or_empty("XDG_DATA_HOME");
  return v.empty() ? home_dir() + "/.local/share" : v;
}

std::string known_folder(KnownFolder folder) {
  std::string_view key = folder == KnownFolder::documents ? "DOCUMENTS"
                         : folder == KnownFolder::desktop ? "DESKTOP"
                                                          : "DOWNLOAD";
  std::string_view fallback = folder == KnownFolder::documents ? "Documents"
                              : folder == KnownFolder::desktop ? "Desktop"
                                                               : "Downloads";
  std::string dir = user_dir_entry(key);
  return dir.empty() ? home_dir() + "/" + std::string(fallback) : dir;
}

}  // namespace lrv::platform
