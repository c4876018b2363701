#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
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

// Something other than a regular file at a cache file's name (a folder, a link, a device): the
// user's, never read, written or removed by the cache.
struct NotAFile {
  std::filesystem::path path;
  std::string error;       // not_a_file_text
  bool m1 = false;         // at a day M1 file's name, else at an hour tick file's
  int64_t start_unix = 0;  // start of its hour or day
};

// A year, month or day folder of the cache that could not be listed.
struct UnreadableFolder {
  std::filesystem::path path;
  std::string error;       // io_error_text of the listing
  bool m1 = false;         // a month folder, which holds day M1 files; else a year or day folder
  int64_t start_unix = 0;  // start of its year, month or day
  int64_t end_unix = 0;    // start of the next one
};

// The cache's own part of a symbol folder's tree.
struct CacheTree {
  std::vector<CacheFile> files;                // in walk order
  std::vector<std::filesystem::path> folders;  // its year, month and day folders, each after those inside it
  uint64_t foreign_files = 0;                  // other entries, not folders, beside them
  std::vector<NotAFile> not_files;             // in walk order; neither in `files` nor foreign
  std::vector<UnreadableFolder> unreadable;    // in walk order; neither in `folders` nor walked
};

// Lists the cache files of a symbol folder: the year, month and day folders named exactly as the
// cache writes them ("2024", "00", "05"), in them the plain files with the names the cache gives an
// hour tick file ("13.fxtick", in a day folder) or a day M1 file ("05_min1.lrv1", in a month folder),
// and the writer's leftovers beside them. Whatever else stands at a cache file's name (a folder, a
// link, a device) is noted as not a file; links, devices, FIFOs and every other name are foreign:
// never followed, never listed. A folder inside that cannot be listed is noted and passed over; fails
// with io_error_text only when the symbol folder itself cannot be listed.
Outcome<CacheTree> list_cache_tree(const std::filesystem::path& symbol_folder);

}  // namespace lrv::duka
