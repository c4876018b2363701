#include "duka/cache_scan.h"

#include <algorithm>

#include "duka/folder_listing.h"
#include "duka/folder_sizes.h"
#include "duka/text_checks.h"

namespace lrv::duka {

Outcome<DukaScan> scan_cache_dir(const std::filesystem::path& cache) {
  DukaScan scan;
  std::error_code ec;
  if (!std::filesystem::is_directory(cache, ec)) return Outcome<DukaScan>::of(scan);
  auto entries = list_folder(cache);
  if (!entries) return Outcome<DukaScan>::fail(entries.error);
  for (const auto& e : *entries.value) {
    if (!e.is_folder || !valid_utf8(e.name)) continue;
    const auto figures = scan_symbol_folder(e.path);
    if (figures.tick_files == 0 && figures.m1_files == 0) continue;
    scan.symbols.push_back(DukaScanEntry{e.name, figures.tick_files, figures.m1_files, figures.bytes});
    scan.total_bytes += figures.bytes;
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
