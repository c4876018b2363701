#include "duka/cache_clear.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "duka/cache_layout.h"
#include "duka/calendar.h"
#include "duka/folder_listing.h"
#include "duka/symbol_check.h"
#include "duka/text_checks.h"
#include "platform/io_error.h"

namespace lrv::duka {

namespace {

constexpr int64_t hour_seconds = 3600;
constexpr int64_t day_seconds = 86400;
constexpr std::string_view m1_suffix = "_min1.lrv1";
constexpr std::string_view tick_suffix = ".fxtick";

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool folder_at(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// A folder name as valid UTF-8: a name that is not has every non-ASCII byte
// shown as U+FFFD.
std::string shown_name(const std::string& name) {
  if (valid_utf8(name)) return name;
  std::string shown;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x80)
      shown += c;
    else
      shown += "\xEF\xBF\xBD";
  }
  return shown;
}

void delete_counted(const std::filesystem::path& path, uint64_t& removed) {
  if (::unlink(path.c_str()) == 0) ++removed;
}

// The files of a range: tick files whose hour starts in [tick_low, high],
// M1 files whose day starts in [day_low, high].
struct RangeClear {
  ClearKinds kinds;
  int64_t tick_low;
  int64_t day_low;
  int64_t high;
  uint64_t removed = 0;

  int64_t low() const { return kinds.m1 ? day_low : tick_low; }
  bool overlaps(int64_t first, int64_t last) const { return last >= low() && first <= high; }
};

void clear_day_folder(RangeClear& r, const std::filesystem::path& folder, int64_t day_start) {
  const auto hours = list_folder(folder);
  if (!hours) return;
  for (const auto& h : *hours.value) {
    if (h.is_folder) continue;
    const auto hour = built_hour_file_name(h.name);
    if (!hour) continue;
    const int64_t start = day_start + int64_t{*hour} * hour_seconds;
    if (start >= r.tick_low && start <= r.high) delete_counted(h.path, r.removed);
  }
}

void clear_month_folder(RangeClear& r, const std::filesystem::path& folder, int32_t year, int32_t month) {
  const auto entries = list_folder(folder);
  if (!entries) return;
  const int64_t month_days = days_from_civil(year, int64_t{month} + 1, 1);
  for (const auto& e : *entries.value) {
    if (e.is_folder) {
      const auto day = built_day_name(e.name, year, month);
      if (!day || !r.kinds.ticks) continue;
      const int64_t start = (month_days + *day - 1) * day_seconds;
      if (r.overlaps(start, start + day_seconds - 1)) clear_day_folder(r, e.path, start);
      continue;
    }
    const auto day = built_m1_file_name(e.name, year, month);
    if (!day || !r.kinds.m1) continue;
    const int64_t start = (month_days + *day - 1) * day_seconds;
    if (start >= r.day_low && start <= r.high) delete_counted(e.path, r.removed);
  }
}

void clear_range(RangeClear& r, const std::filesystem::path& symbol_folder) {
  const auto years = list_folder(symbol_folder);
  if (!years) return;
  for (const auto& y : *years.value) {
    const auto year = built_year_name(y.name);
    if (!year || !y.is_folder) continue;
    const int64_t year_start = days_from_civil(*year, 1, 1) * day_seconds;
    if (!r.overlaps(year_start, days_from_civil(int64_t{*year} + 1, 1, 1) * day_seconds - 1)) continue;
    const auto months = list_folder(y.path);
    if (!months) continue;
    for (const auto& m : *months.value) {
      const auto month = built_month_name(m.name);
      if (!month || !m.is_folder) continue;
      const int64_t first = days_from_civil(*year, *month + 1, 1) * day_seconds;
      const int64_t last =
          days_from_civil(*year + (*month == 11 ? 1 : 0), *month == 11 ? 1 : *month + 2, 1) * day_seconds - 1;
      if (r.overlaps(first, last)) clear_month_folder(r, m.path, *year, *month);
    }
  }
}

// A folder of the cache's own at `depth` below the symbol folder (1 a year, 3 a day folder); a
// foreign one stays as it is.
bool cache_folder_at(std::string_view name, int depth) {
  if (depth == 1) return year_folder_number(name).has_value();
  if (depth == 2) return month_folder_number(name).has_value();
  return day_folder_number(name).has_value();
}

// delete_cache_files over one folder at `depth` of the symbol folder's tree; foreign folders are
// not looked into.
void delete_cache_level(const std::filesystem::path& folder, int depth, ClearKinds kinds, uint64_t& removed) {
  const auto entries = list_folder(folder);
  if (!entries) return;
  for (const auto& e : *entries.value) {
    if (e.is_folder) {
      if (depth < 3 && cache_folder_at(e.name, depth + 1))
        delete_cache_level(e.path, depth + 1, kinds, removed);
      continue;
    }
    if (!valid_utf8(e.name)) continue;
    if ((kinds.ticks && ends_with(e.name, tick_suffix)) || (kinds.m1 && ends_with(e.name, m1_suffix)))
      delete_counted(e.path, removed);
  }
}

// Clears one folder of a cache symbol folder's tree, `depth` 0 being the
// symbol folder and 3 a day folder, and removes its sub-folders left empty;
// answers whether anything stays in it.
Outcome<bool> clear_tree_level(const std::filesystem::path& folder, int depth, TreeClear& counts) {
  auto entries = list_folder(folder);
  if (!entries) return Outcome<bool>::fail(entries.error);
  const std::string_view suffix = depth == 2 ? m1_suffix : depth == 3 ? tick_suffix : std::string_view();
  bool stays = false;
  for (const auto& e : *entries.value) {
    if (e.is_folder && depth < 3 && cache_folder_at(e.name, depth + 1)) {
      auto inner = clear_tree_level(e.path, depth + 1, counts);
      if (!inner) return inner;
      if (*inner.value)
        stays = true;
      else if (::rmdir(e.path.c_str()) != 0)
        return Outcome<bool>::fail(platform::last_io_error_text());
      continue;
    }
    if (!e.is_folder && !e.is_link && !suffix.empty() && is_cache_file_name(e.name, suffix)) {
      if (::unlink(e.path.c_str()) != 0) return Outcome<bool>::fail(platform::last_io_error_text());
      ++counts.removed;
      continue;
    }
    stays = true;
    if (!e.is_folder) ++counts.kept;
  }
  return Outcome<bool>::of(stays);
}

}  // namespace

ClearKinds clear_kinds(const std::optional<std::string>& kind) {
  if (!kind || *kind == "both") return {true, true};
  if (*kind == "ticks") return {true, false};
  if (*kind == "m1") return {false, true};
  return {};
}

void delete_cache_files(const std::filesystem::path& folder, ClearKinds kinds, uint64_t& removed) {
  delete_cache_level(folder, 0, kinds, removed);
}

std::optional<std::string> clear_cache_tree(const std::filesystem::path& symbol_folder, TreeClear& counts) {
  auto stays = clear_tree_level(symbol_folder, 0, counts);
  if (!stays) return stays.error;
  if (!*stays.value && ::rmdir(symbol_folder.c_str()) != 0) return platform::last_io_error_text();
  return std::nullopt;
}

Outcome<uint64_t> clear_symbol(const std::filesystem::path& cache, const std::string& symbol,
                               std::optional<int64_t> from_unix, std::optional<int64_t> to_unix,
                               const std::optional<std::string>& kind) {
  using Answer = Outcome<uint64_t>;
  if (auto bad = check_feed_symbol(symbol)) return Answer::fail(*bad);
  const auto folder = cache / symbol;
  if (!is_real_folder(folder)) return Answer::of(0);
  // Only a folder of the cache's own shape loses files: a destDir and symbol
  // that name another folder delete nothing, by range or not.
  if (!is_cache_symbol_folder(folder)) return Answer::of(0);
  const ClearKinds kinds = clear_kinds(kind);
  if (!from_unix && !to_unix) {
    if (kinds.ticks && kinds.m1) {
      TreeClear counts;
      if (auto error = clear_cache_tree(folder, counts)) return Answer::fail(*error);
      return Answer::of(counts.removed);
    }
    uint64_t removed = 0;
    delete_cache_files(folder, kinds, removed);
    return Answer::of(removed);
  }
  if (!kinds.ticks && !kinds.m1) return Answer::of(0);
  const int64_t start = std::max<int64_t>(from_unix.value_or(0), 0);
  const int64_t end = to_unix ? std::max<int64_t>(*to_unix, 0) : std::numeric_limits<int64_t>::max();
  RangeClear range{kinds, start / hour_seconds * hour_seconds, start / day_seconds * day_seconds, end};
  clear_range(range, folder);
  return Answer::of(range.removed);
}

Outcome<DukaClearAll> clear_cache_dir(const std::filesystem::path& cache) {
  using Answer = Outcome<DukaClearAll>;
  DukaClearAll result;
  if (!folder_at(cache)) return Answer::of(result);
  const auto entries = list_folder(cache);
  if (!entries) return Answer::fail(entries.error);
  for (const auto& e : *entries.value) {
    if (!e.is_folder && !(e.is_link && folder_at(e.path))) continue;
    if (e.is_folder && is_cache_symbol_folder(e.path)) {
      TreeClear counts;
      // A failure is passed over: what went counts, and the folder stays.
      clear_cache_tree(e.path, counts);
      result.removed_files += counts.removed;
      result.kept_files += counts.kept;
      if (!is_real_folder(e.path)) continue;
    }
    result.kept_folders.push_back(shown_name(e.name));
  }
  return Answer::of(std::move(result));
}

}  // namespace lrv::duka
