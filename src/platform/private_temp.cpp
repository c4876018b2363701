/*
 * Makes or reuses a per-user temporary folder and hands out its path only after checking type,
 * owner and mode.
 */
#include "platform/private_temp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace lrv::platform {

int private_temp_dir(std::string& dir) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string path = (base / ("lorvane-studio-" + std::to_string(geteuid()))).string();
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat st;
  // lstat does not follow a link, so a link under this name fails the folder test.
  if (lstat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return EPERM;
  dir = path;
  return 0;
}

}  // namespace lrv::platform
