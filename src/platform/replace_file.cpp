#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/random_hex.h"

namespace lrv::platform {

namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<ReplaceFailure> replace_file(const std::string& path, std::string_view bytes) {
  std::string temp = path + ".lrv-" + random_hex(6) + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return ReplaceFailure{errno, true};
  struct stat old;
  if (stat(path.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
  bool written = write_all(fd, bytes) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (written && rename(temp.c_str(), path.c_str()) == 0) return std::nullopt;
  if (written) err = errno;
  unlink(temp.c_str());
  return ReplaceFailure{err, false};
}

}  // namespace lrv::platform
