/*
 * Replaces the program file on disk with new contents and clears away temporary files from
 * installs that were cut short. install_program_file checks that the target exists, leaves the
 * swap to replace_file and then syncs the folder. remove_unfinished_installs recognises leftovers
 * by their exact name pattern, so that pattern must match the names replace_file gives.
 */
#include "host/update/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/io_error.h"
#include "platform/replace_file.h"

namespace lrv::host {

namespace {

std::string failed(const std::string& target, int error) {
  return "the update cannot be installed into " + target + ": " +
         platform::io_error_text(std::error_code(error, std::generic_category()));
}

// A rename is a change to the folder, so the folder needs its own fsync to survive a power loss.
// Failures are passed over, since the new file is already in place.
void sync_folder(const std::string& target) {
  // "/opt/app/prog" gives "/opt/app/". Without a slash, npos + 1 wraps to 0 and the folder is
  // empty, which means the current one.
  std::string folder = target.substr(0, target.find_last_of('/') + 1);
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// "<name>.lrv-<12 hex digits>.tmp", the new file replace_file writes beside <name>.
bool unfinished_install_of(const std::string& file, const std::string& name) {
  const std::string prefix = name + ".lrv-";
  // 12 digits and the 4 characters of ".tmp". The exact size comes first, so the loop below stays
  // within the text.
  if (file.size() != prefix.size() + 12 + 4 || !file.starts_with(prefix) || !file.ends_with(".tmp"))
    return false;
  for (std::size_t i = prefix.size(); i < prefix.size() + 12; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(file[i])) ||
        std::isupper(static_cast<unsigned char>(file[i])))
      return false;
  return true;
}

}  // namespace

void remove_unfinished_installs(const std::string& target) {
  if (target.empty()) return;
  const std::filesystem::path program(target);
  const std::string name = program.filename().string();
  std::error_code ec;
  std::filesystem::directory_iterator it(program.parent_path().empty() ? "." : program.parent_path(), ec),
      end;
  // An error on opening or stepping sets ec and ends the sweep quietly; leftovers then wait for
  // the next call.
  for (; !ec && it != end; it.increment(ec)) {
    if (!unfinished_install_of(it->path().filename().string(), name)) continue;
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link with a matching name is not a regular
    // file and stays.
    if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(it->path().c_str());
  }
}

std::string install_program_file(const std::string& target, std::string_view bytes) {
  if (target.empty()) return "the update cannot be installed: the program's own path is not known";
  // The program file must be there: its mode is what the new file takes.
  struct stat old;
  // errno is read at once, before another call can change it.
  if (stat(target.c_str(), &old) != 0) return failed(target, errno);
  if (auto failure = platform::replace_file(target, bytes)) return failed(target, failure->error);
  sync_folder(target);
  return {};
}

}  // namespace lrv::host
