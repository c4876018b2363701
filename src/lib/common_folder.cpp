#include "lib/common_folder.h"

#include <sys/stat.h>

#include <cstdlib>

#include "lib/text_codec.h"

namespace lrv {

std::optional<std::string> common_files_dir() {
  const char* appdata = std::getenv("APPDATA");
  if (!appdata) return std::nullopt;
  std::string base = appdata;
  if (utf8_lossy(base) != base) return std::nullopt;
  if (!base.empty() && base.back() != '/') base += '/';
  std::string dir = base + "MetaQuotes/Terminal/Common/Files";
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return dir;
}

std::optional<std::string> common_lrv_dir() {
  auto common = common_files_dir();
  if (!common) return std::nullopt;
  return *common + "/LRV";
}

}  // namespace lrv
