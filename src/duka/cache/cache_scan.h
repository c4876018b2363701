#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "duka/outcome.h"

namespace lrv::duka {

struct DukaScanEntry {
  std::string feed;  // the symbol folder's name
  uint64_t tick_files = 0;
  uint64_t m1_files = 0;
  uint64_t bytes = 0;  // of its cache files
};

struct DukaScan {
  std::vector<DukaScanEntry> symbols;  // largest first
  uint64_t total_bytes = 0;
};

// The cache symbol folders of a cache folder that hold cache files, with the files and bytes a
// clear would delete (list_cache_tree); fails only when the cache folder itself cannot be listed.
Outcome<DukaScan> scan_cache_dir(const std::filesystem::path& cache);

// Bytes of every file under the cache folder; 0 when it is not a folder.
uint64_t cache_total_size(const std::filesystem::path& cache);

}  // namespace lrv::duka
