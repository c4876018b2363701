#include "duka/cache/cache_scan.h"

#include <algorithm>

#include "duka/cache/cache_layout.h"
#include "duka/cache/cache_tree.h"
#include "duka/cache/folder_sizes.h"
#include "duka/folder_listing.h"
#include "duka/text_checks.h"

namespace lrv::duka {

Outcome<DukaScan> scan_cache_dir(const std::filesystem::path& cache) {
  DukaScan scan;
  std::error_code ec;
  if (!std::filesystem::is_directory(cache, ec)) return Outcome<DukaScan>::of(scan);
  auto entries = list_folder(cache);
  if (!entries) return Outcome<DukaScan>::fail(entries.error);
  for (const auto& e : *entries.value) {
    if (e.is_link || !e.is_folder || !valid_utf8(e.name) || !is_cache_symbol_folder(e.path)) continue;
    // What a clear of the symbol would delete, and the bytes it would free.
    const auto tree = list_cache_tree(e.path);
    if (!tree) continue;
    DukaScanEntry entry{e.name, 0, 0, 0};
    for (const auto& file : tree.value->files) {
      ++(file.m1 ? entry.m1_files : entry.tick_files);
      entry.bytes += file.size;
    }
    if (entry.tick_files == 0 && entry.m1_files == 0) continue;
    scan.total_bytes += entry.bytes;
    scan.symbols.push_back(std::move(entry));
  }
  std::stable_sort(scan.symbols.begin(), scan.symbols.end(),
                   [](const DukaScanEntry& a, const DukaScanEntry& b) { return a.bytes > b.bytes; });
  return Outcome<DukaScan>::of(std::move(scan));
}

uint64_t cache_total_size(const std::filesystem::path& cache) {
  std::error_code ec;
  if (!std::filesystem::is_directory(cache, ec)) return 0;
  return dir_size(cache);
}

}  // namespace lrv::duka
