#include "duka/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/io_error.h"

namespace lrv::duka {

Outcome<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return Outcome<std::vector<FolderEntry>>::fail(platform::last_io_error_text());
  std::vector<FolderEntry> entries;
  const int fd = ::dirfd(dir);
  while (const dirent* d = ::readdir(dir)) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    struct stat info {};
    if (::fstatat(fd, d->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    FolderEntry entry;
    entry.name = d->d_name;
    entry.path = folder / entry.name;
    entry.is_folder = S_ISDIR(info.st_mode);
    entry.is_link = S_ISLNK(info.st_mode);
    entry.is_regular = S_ISREG(info.st_mode);
    entry.size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return {std::move(entries), {}};
}

bool is_real_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace lrv::duka
