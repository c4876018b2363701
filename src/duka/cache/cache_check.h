#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "duka/outcome.h"

namespace lrv::duka {

// A damaged cache file the check found.
struct BrokenFile {
  std::string feed;    // the symbol folder's name
  std::string kind;    // "ticks" or "m1", the download kinds
  int64_t start_unix;  // start of its hour or day
  bool removed;        // false when the file could not be deleted
};

// A doubted slot's file the check found (doubted_file): kept, and asked again by the next download.
struct DoubtedSlot {
  std::string feed;    // the symbol folder's name
  std::string kind;    // "ticks" or "m1"
  int64_t start_unix;  // start of its hour or day
};

struct DukaCheck {
  std::vector<BrokenFile> broken;    // in walk order
  std::vector<DoubtedSlot> doubted;  // in walk order
  uint64_t checked = 0;              // files examined
};

// A cache file is valid when it is exactly 4 + count x record size bytes and
// its reader accepts it; a 4-byte file with count 0, and a doubted slot's file, are valid.
bool cache_file_is_valid(const std::filesystem::path& path, bool m1_day_file);

// Deletes a broken cache file; answers whether it is gone, so that a download fetches it again: a
// file that vanished since it was listed is missing as well.
bool remove_broken_file(const std::filesystem::path& path);

// Examines every hour tick file and day M1 file (list_cache_tree) of every cache symbol folder
// (is_cache_symbol_folder; or only the one named exactly `only_feed`), deletes the damaged ones and
// lists them, and lists the doubted ones. Something other than a regular file at a cache file's name
// (a folder, a link) is listed as not removed and left. Foreign entries (links, other names) are
// neither followed nor examined. A folder or file the program may not read is listed as not removed (a symbol
// folder with start 0, a year, month or day folder with its start) and left; everything else is examined.
// Fails with io_error_text only when the cache folder cannot be listed (a file in its place among them); a
// missing cache folder answers nothing.
Outcome<DukaCheck> check_cache_dir(const std::filesystem::path& cache,
                                   const std::optional<std::string>& only_feed);

}  // namespace lrv::duka
