#include "duka/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <system_error>
#include <utility>

#include "platform/io_error.h"

namespace lrv::duka {

namespace {

FolderEntry typed_entry(std::string name, std::filesystem::path path, const struct stat& info) {
  FolderEntry entry;
  entry.name = std::move(name);
  entry.path = std::move(path);
  entry.is_folder = S_ISDIR(info.st_mode);
  entry.is_link = S_ISLNK(info.st_mode);
  entry.is_regular = S_ISREG(info.st_mode);
  entry.size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
  return entry;
}

}  // namespace

Outcome<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return Outcome<std::vector<FolderEntry>>::fail(platform::last_io_error_text());
  std::vector<FolderEntry> entries;
  const int fd = ::dirfd(dir);
  while (const dirent* d = ::readdir(dir)) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    struct stat info {};
    if (::fstatat(fd, d->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back(typed_entry(d->d_name, folder / d->d_name, info));
  }
  ::closedir(dir);
  return {std::move(entries), {}};
}

std::optional<FolderEntry> entry_at(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return typed_entry(path.filename().string(), path, info);
}

bool is_real_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_real_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string not_a_file_text(const FolderEntry& entry) {
  const auto code = entry.is_folder ? std::errc::is_a_directory
                    : entry.is_link ? std::errc::too_many_symbolic_link_levels
                                    : std::errc::invalid_argument;
  return platform::io_error_text(std::make_error_code(code));
}

}  // namespace lrv::duka
