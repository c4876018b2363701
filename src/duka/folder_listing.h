#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "duka/outcome.h"

namespace lrv::duka {

// One entry of a folder listing, typed without following links: a link is
// never a folder, and its size is the link's own.
struct FolderEntry {
  std::string name;
  std::filesystem::path path;
  bool is_folder = false;
  bool is_link = false;
  bool is_regular = false;  // a plain file: not a folder, link, device, FIFO or socket
  uint64_t size = 0;
};

// The entries in listing order, or io_error_text of a listing that cannot be
// opened. Entries that cannot be examined are skipped.
Outcome<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder);

// What stands at a path, typed as a listing types it (its last part not followed when it is a
// link); none when nothing can be found there.
std::optional<FolderEntry> entry_at(const std::filesystem::path& path);

// A folder that is not a link.
bool is_real_folder(const std::filesystem::path& path);

// A regular file that is not a link: the only thing a cache file's name holds that is a cache file.
bool is_real_file(const std::filesystem::path& path);

// The system's text for an entry where a regular file belongs: "Is a directory" for a folder, what
// an open that follows no link says for a link, "Invalid argument" for a device, FIFO or socket.
std::string not_a_file_text(const FolderEntry& entry);

}  // namespace lrv::duka
