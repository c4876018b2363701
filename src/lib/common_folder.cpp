#include "lib/common_folder.h"

#include <sys/stat.h>

#include <cstdlib>

#include "lib/terminal_roots.h"
#include "platform/wine_prefix.h"

namespace lrv {

namespace {

// The roaming folder's common folder when it exists as a folder.
std::optional<std::string> common_in(std::string base) {
  if (!base.empty() && base.back() != '/') base += '/';
  std::string dir = base + "MetaQuotes/Terminal/Common/Files";
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return dir;
}

}  // namespace

std::optional<std::string> common_files_dir() {
  for (const auto& roaming : terminal_roaming_folders()) {
    if (auto dir = common_in(roaming)) return dir;
  }
  return std::nullopt;
}

std::optional<std::string> common_files_dir_of(const std::string& terminal_path) {
  if (std::getenv("APPDATA")) return common_files_dir();
  auto prefix = platform::wine_prefix_of(terminal_path);
  if (!prefix) return common_files_dir();
  auto roaming = prefix_roaming_folder(*prefix);
  if (!roaming) return std::nullopt;
  return common_in(*roaming);
}

std::optional<std::string> common_lrv_dir() {
  auto common = common_files_dir();
  if (!common) return std::nullopt;
  return *common + "/LRV";
}

}  // namespace lrv
