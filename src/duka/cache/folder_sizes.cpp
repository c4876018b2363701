#include "duka/cache/folder_sizes.h"

#include "duka/folder_listing.h"

namespace lrv::duka {

uint64_t dir_size(const std::filesystem::path& folder) {
  auto entries = list_folder(folder);
  if (!entries) return 0;
  uint64_t total = 0;
  for (const auto& e : *entries.value) total += e.is_folder ? dir_size(e.path) : e.size;
  return total;
}

uint64_t count_files(const std::filesystem::path& folder) {
  auto entries = list_folder(folder);
  if (!entries) return 0;
  uint64_t total = 0;
  for (const auto& e : *entries.value) total += e.is_folder ? count_files(e.path) : 1;
  return total;
}

}  // namespace lrv::duka
