#pragma once

#include <cstdint>
#include <filesystem>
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

// A folder that is not a link.
bool is_real_folder(const std::filesystem::path& path);

}  // namespace lrv::duka
