#include "duka/cache_tree.h"

#include "duka/cache_layout.h"
#include "duka/calendar.h"
#include "duka/folder_listing.h"

namespace lrv::duka {

namespace {

bool real_folder(const FolderEntry& e) { return e.is_folder && !e.is_link; }

struct Walk {
  CacheTree tree;

  void add(const FolderEntry& e, bool m1, bool leftover, int64_t start) {
    tree.files.push_back(CacheFile{e.path, e.size, m1, leftover, start});
  }

  std::optional<std::string> day(const std::filesystem::path& folder, int64_t day_start) {
    auto entries = list_folder(folder);
    if (!entries) return entries.error;
    for (const auto& e : *entries.value) {
      if (real_folder(e)) continue;
      const auto hour = e.is_regular ? built_hour_file_name(e.name) : std::nullopt;
      const auto temp = e.is_regular ? leftover_target(e.name) : std::nullopt;
      if (hour)
        add(e, false, false, day_start + int64_t{*hour} * 3600);
      else if (temp && built_hour_file_name(*temp))
        add(e, false, true, 0);
      else
        ++tree.foreign_files;
    }
    tree.folders.push_back(folder);
    return std::nullopt;
  }

  std::optional<std::string> month(const std::filesystem::path& folder, int32_t year, int32_t month) {
    auto entries = list_folder(folder);
    if (!entries) return entries.error;
    const int64_t first_day = days_from_civil(year, int64_t{month} + 1, 1);
    for (const auto& e : *entries.value) {
      if (real_folder(e)) {
        if (const auto day_number = built_day_name(e.name, year, month))
          if (auto error = day(e.path, (first_day + *day_number - 1) * 86400)) return error;
        continue;
      }
      const auto day_number = e.is_regular ? built_m1_file_name(e.name, year, month) : std::nullopt;
      const auto temp = e.is_regular ? leftover_target(e.name) : std::nullopt;
      if (day_number)
        add(e, true, false, (first_day + *day_number - 1) * 86400);
      else if (temp && built_m1_file_name(*temp, year, month))
        add(e, true, true, 0);
      else
        ++tree.foreign_files;
    }
    tree.folders.push_back(folder);
    return std::nullopt;
  }

  std::optional<std::string> year(const std::filesystem::path& folder, int32_t year) {
    auto entries = list_folder(folder);
    if (!entries) return entries.error;
    for (const auto& e : *entries.value) {
      if (!real_folder(e)) {
        ++tree.foreign_files;
        continue;
      }
      if (const auto month_number = built_month_name(e.name))
        if (auto error = month(e.path, year, *month_number)) return error;
    }
    tree.folders.push_back(folder);
    return std::nullopt;
  }
};

}  // namespace

Outcome<CacheTree> list_cache_tree(const std::filesystem::path& symbol_folder) {
  auto entries = list_folder(symbol_folder);
  if (!entries) return Outcome<CacheTree>::fail(entries.error);
  Walk walk;
  for (const auto& e : *entries.value) {
    if (!real_folder(e)) {
      ++walk.tree.foreign_files;
      continue;
    }
    if (const auto year = built_year_name(e.name))
      if (auto error = walk.year(e.path, *year)) return Outcome<CacheTree>::fail(*error);
  }
  return Outcome<CacheTree>::of(std::move(walk.tree));
}

}  // namespace lrv::duka
