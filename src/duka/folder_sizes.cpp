#include "duka/folder_sizes.h"

#include "duka/folder_listing.h"
#include "duka/text_checks.h"

namespace lrv::duka {

namespace {

bool ends_with(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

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

SymbolFolderFigures scan_symbol_folder(const std::filesystem::path& folder) {
  SymbolFolderFigures figures;
  auto entries = list_folder(folder);
  if (!entries) return figures;
  for (const auto& e : *entries.value) {
    if (e.is_folder) {
      const auto inner = scan_symbol_folder(e.path);
      figures.tick_files += inner.tick_files;
      figures.m1_files += inner.m1_files;
      figures.bytes += inner.bytes;
      continue;
    }
    figures.bytes += e.size;
    if (!valid_utf8(e.name)) continue;
    if (ends_with(e.name, ".fxtick"))
      ++figures.tick_files;
    else if (ends_with(e.name, "_min1.lrv1"))
      ++figures.m1_files;
  }
  return figures;
}

}  // namespace lrv::duka
