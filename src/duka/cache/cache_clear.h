#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "duka/outcome.h"

namespace lrv::duka {

// The file types a clearing kind selects: null and "both" both, "ticks" the
// hour tick files, "m1" the day M1 files, any other text none.
struct ClearKinds {
  bool ticks = false;
  bool m1 = false;
};
ClearKinds clear_kinds(const std::optional<std::string>& kind);

// Deletes the hour tick files and/or day M1 files of a symbol folder (list_cache_tree, the writer's
// leftovers included), every foreign entry kept as it is; adds one to `removed` per file deleted.
// A folder that cannot be listed, a file that cannot be deleted and what stands at a wanted cache
// file's name and is no file are passed over, and the first of them answered as its path and
// io_error_text (not_a_file_text) once everything else is done.
std::optional<std::string> delete_cache_files(const std::filesystem::path& folder, ClearKinds kinds,
                                              uint64_t& removed);

// What clearing the cache files of a cache symbol folder did.
struct TreeClear {
  uint64_t removed = 0;  // cache files deleted
  uint64_t kept = 0;     // other entries, left where they were
};

// Deletes the day M1 files and hour tick files of a cache symbol folder (list_cache_tree, the
// writer's leftovers included) and removes the cache's folders that become empty, the symbol folder
// too; foreign entries and what holds them stay. A folder that cannot be listed, a file or folder
// that cannot be removed, and what stands at a cache file's name and is no file, is passed over, and the
// first of them answered as its path and io_error_text once everything else is done.
std::optional<std::string> clear_cache_tree(const std::filesystem::path& symbol_folder, TreeClear& counts);

// Deletes cached files of one symbol, all of them or those whose hour (tick
// files) or day (M1 files) lies in the range, and answers how many were
// deleted. Only a cache symbol folder (is_cache_symbol_folder) is touched;
// without a range both kinds go with clear_cache_tree. A range with no end
// reaches as far as the symbol folder holds. Every other file is deleted first;
// then the first folder that could not be listed (one whose span meets the
// range), file of the clear that could not be deleted or entry at a cache file's
// name of the clear that is no file (not_a_file_text) fails it, by its path
// and io_error_text, so that no answer counts a file that is still there.
Outcome<uint64_t> clear_symbol(const std::filesystem::path& cache, const std::string& symbol,
                               std::optional<int64_t> from_unix, std::optional<int64_t> to_unix,
                               const std::optional<std::string>& kind);

// What clearing a whole cache folder did.
struct DukaClearAll {
  uint64_t removed_files = 0;             // cache files deleted
  uint64_t kept_files = 0;                // other files left in cache symbol folders
  std::vector<std::string> kept_folders;  // folders directly inside that still stand
  std::optional<std::string> failed;      // the first entry that could not be listed or removed
};

// Clears every cache symbol folder directly inside the cache folder with
// clear_cache_tree, going on after failures and answering the first of them;
// other folders, links and files stay. Fails when the cache folder cannot be
// listed.
Outcome<DukaClearAll> clear_cache_dir(const std::filesystem::path& cache);

}  // namespace lrv::duka
