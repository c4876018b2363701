#include "duka/cache/cache_tree.h"

#include "duka/cache/cache_layout.h"
#include "duka/calendar/calendar.h"
#include "duka/folder_listing.h"

namespace lrv::duka {

namespace {

bool real_folder(const FolderEntry& e) { return e.is_folder && !e.is_link; }

struct Walk {
  CacheTree tree;

  void add(const FolderEntry& e, bool m1, bool leftover, int64_t start) {
    tree.files.push_back(CacheFile{e.path, e.size, m1, leftover, start});
  }

  // A cache file's name holding something else: noted, and not walked into.
  bool not_a_file(const FolderEntry& e, bool m1, int64_t start) {
    if (e.is_regular) return false;
    tree.not_files.push_back(NotAFile{e.path, not_a_file_text(e), m1, start});
    return true;
  }

  // A folder that cannot be listed is noted and passed over.
  bool listed(const Outcome<std::vector<FolderEntry>>& entries, const std::filesystem::path& folder, bool m1,
              int64_t start, int64_t end) {
    if (entries) return true;
    tree.unreadable.push_back(UnreadableFolder{folder, entries.error, m1, start, end});
    return false;
  }

  void day(const std::filesystem::path& folder, int64_t day_start) {
    auto entries = list_folder(folder);
    if (!listed(entries, folder, false, day_start, day_start + 86400)) return;
    for (const auto& e : *entries.value) {
      const auto built_hour = built_hour_file_name(e.name);
      if (built_hour && not_a_file(e, false, day_start + int64_t{*built_hour} * 3600)) continue;
      if (real_folder(e)) continue;
      const auto hour = e.is_regular ? built_hour : std::nullopt;
      const auto temp = e.is_regular ? leftover_target(e.name) : std::nullopt;
      if (hour)
        add(e, false, false, day_start + int64_t{*hour} * 3600);
      else if (temp && built_hour_file_name(*temp))
        add(e, false, true, 0);
      else
        ++tree.foreign_files;
    }
    tree.folders.push_back(folder);
  }

  void month(const std::filesystem::path& folder, int32_t year, int32_t month) {
    const int64_t first_day = days_from_civil(year, int64_t{month} + 1, 1);
    auto entries = list_folder(folder);
    const int64_t next_month =
        month == 11 ? days_from_civil(int64_t{year} + 1, 1, 1) : days_from_civil(year, int64_t{month} + 2, 1);
    if (!listed(entries, folder, true, first_day * 86400, next_month * 86400)) return;
    for (const auto& e : *entries.value) {
      const auto built_day = built_m1_file_name(e.name, year, month);
      if (built_day && not_a_file(e, true, (first_day + *built_day - 1) * 86400)) continue;
      if (real_folder(e)) {
        if (const auto day_number = built_day_name(e.name, year, month))
          day(e.path, (first_day + *day_number - 1) * 86400);
        continue;
      }
      const auto day_number = e.is_regular ? built_day : std::nullopt;
      const auto temp = e.is_regular ? leftover_target(e.name) : std::nullopt;
      if (day_number)
        add(e, true, false, (first_day + *day_number - 1) * 86400);
      else if (temp && built_m1_file_name(*temp, year, month))
        add(e, true, true, 0);
      else
        ++tree.foreign_files;
    }
    tree.folders.push_back(folder);
  }

  void year(const std::filesystem::path& folder, int32_t year) {
    auto entries = list_folder(folder);
    if (!listed(entries, folder, false, days_from_civil(year, 1, 1) * 86400,
                days_from_civil(int64_t{year} + 1, 1, 1) * 86400))
      return;
    for (const auto& e : *entries.value) {
      if (!real_folder(e)) {
        ++tree.foreign_files;
        continue;
      }
      if (const auto month_number = built_month_name(e.name)) month(e.path, year, *month_number);
    }
    tree.folders.push_back(folder);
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
    if (const auto year = built_year_name(e.name)) walk.year(e.path, *year);
  }
  return Outcome<CacheTree>::of(std::move(walk.tree));
}

}  // namespace lrv::duka
