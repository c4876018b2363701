#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "duka/outcome.h"

namespace lrv::duka {

// One file the cache wrote in a symbol folder's tree.
struct CacheFile {
  std::filesystem::path path;
  uint64_t size = 0;
  bool m1 = false;         // a day M1 file, else an hour tick file
  bool leftover = false;   // a temporary file the writer left behind
  int64_t start_unix = 0;  // start of its hour or day; 0 for a leftover
};

// The cache's own part of a symbol folder's tree.
struct CacheTree {
  std::vector<CacheFile> files;                // in walk order
  std::vector<std::filesystem::path> folders;  // its year, month and day folders, each after those inside it
  uint64_t foreign_files = 0;                  // other entries, not folders, beside them
};

// Lists the cache files of a symbol folder: the year, month and day folders named exactly as the
// cache writes them ("2024", "00", "05"), in them the plain files with the names the cache gives an
// hour tick file ("13.fxtick", in a day folder) or a day M1 file ("05_min1.lrv1", in a month folder),
// and the writer's leftovers beside them. Links, devices, FIFOs and every other name are foreign:
// never followed, never listed. Fails with io_error_text of the first folder that cannot be listed.
Outcome<CacheTree> list_cache_tree(const std::filesystem::path& symbol_folder);

}  // namespace lrv::duka
