/*
 * Replaces the program file with the bytes of an update, then asks the system to bring the folder
 * to disk. A failure comes back as text, success as an empty string. The bytes are not checked
 * here, so the caller must have verified them.
 */
#include "host/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/io_error.h"
#include "platform/replace_file.h"

namespace lrv::host {

namespace {

std::string failed(const std::string& target, int error) {
  return "the update cannot be installed into " + target + ": " +
         platform::io_error_text(std::error_code(error, std::generic_category()));
}

void sync_folder(const std::string& target) {
  // The slash is kept: "/opt/app/lrv" gives "/opt/app/". Without a slash, npos + 1 wraps to 0, the
  // folder is empty and "." is opened.
  std::string folder = target.substr(0, target.find_last_of('/') + 1);
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is in place by now, so a folder that cannot be opened or synced does not count as
  // a failed install.
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

std::string install_program_file(const std::string& target, std::string_view bytes) {
  if (target.empty()) return "the update cannot be installed: the program's own path is not known";
  // The program file must be there: its mode is what the new file takes.
  struct stat old;
  if (stat(target.c_str(), &old) != 0) return failed(target, errno);
  if (auto failure = platform::replace_file(target, bytes)) return failed(target, failure->error);
  sync_folder(target);
  return {};
}

}  // namespace lrv::host
