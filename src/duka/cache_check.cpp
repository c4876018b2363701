#include "duka/cache_check.h"

#include <unistd.h>

#include "duka/cache_files.h"
#include "duka/cache_layout.h"
#include "duka/calendar.h"
#include "duka/file_io.h"
#include "duka/folder_listing.h"
#include "duka/number_names.h"
#include "duka/text_checks.h"

namespace lrv::duka {

namespace {

constexpr std::string_view m1_suffix = "_min1.lrv1";
constexpr std::string_view tick_suffix = ".fxtick";

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

using Listing = Outcome<std::vector<FolderEntry>>;

// The folders and files of a listing that the walk may enter: valid names,
// no links.
bool walkable(const FolderEntry& e) { return !e.is_link && valid_utf8(e.name); }

struct Walk {
  DukaCheck result;
  std::string feed;

  void examine(const FolderEntry& file, bool m1, int64_t start) {
    ++result.checked;
    if (cache_file_is_valid(file.path, m1)) return;
    const bool removed = ::unlink(file.path.c_str()) == 0;
    result.broken.push_back(BrokenFile{feed, m1 ? "m1" : "ticks", start, removed});
  }
};

// The day of an M1 day file name: the number before its first "_", not 0.
std::optional<uint32_t> m1_day(std::string_view name) {
  const auto day = unsigned_name_number(name.substr(0, name.find('_')));
  if (!day || *day == 0) return std::nullopt;
  return day;
}

// The hour of an hour file name: a number up to 23 before ".fxtick".
std::optional<uint32_t> tick_hour(std::string_view name) {
  if (!ends_with(name, tick_suffix) || name.size() == tick_suffix.size()) return std::nullopt;
  const auto hour = unsigned_name_number(name.substr(0, name.size() - tick_suffix.size()));
  if (!hour || *hour > 23) return std::nullopt;
  return hour;
}

std::optional<std::string> check_month(Walk& walk, const FolderEntry& month_folder, int32_t year,
                                       int32_t month) {
  Listing entries = list_folder(month_folder.path);
  if (!entries) return entries.error;
  const int64_t month_start_days = days_from_civil(year, int64_t{month} + 1, 1);
  for (const auto& e : *entries.value) {
    if (!walkable(e)) continue;
    if (e.is_regular && ends_with(e.name, m1_suffix)) {
      if (const auto day = m1_day(e.name)) walk.examine(e, true, (month_start_days + *day - 1) * 86400);
      continue;
    }
    const auto day = day_folder_number(e.name);
    if (!e.is_folder || !day) continue;
    Listing hours = list_folder(e.path);
    if (!hours) return hours.error;
    const int64_t day_start = (month_start_days + *day - 1) * 86400;
    for (const auto& h : *hours.value) {
      if (!walkable(h) || !h.is_regular) continue;
      if (const auto hour = tick_hour(h.name)) walk.examine(h, false, day_start + int64_t{*hour} * 3600);
    }
  }
  return std::nullopt;
}

std::optional<std::string> check_symbol(Walk& walk, const FolderEntry& symbol_folder) {
  Listing years = list_folder(symbol_folder.path);
  if (!years) return years.error;
  for (const auto& y : *years.value) {
    const auto year = year_folder_number(y.name);
    if (!walkable(y) || !y.is_folder || !year) continue;
    Listing months = list_folder(y.path);
    if (!months) return months.error;
    for (const auto& m : *months.value) {
      const auto month = month_folder_number(m.name);
      if (!walkable(m) || !m.is_folder || !month) continue;
      if (auto error = check_month(walk, m, *year, *month)) return error;
    }
  }
  return std::nullopt;
}

}  // namespace

bool cache_file_is_valid(const std::filesystem::path& path, bool m1_day_file) {
  const auto bytes = read_whole_file(path);
  if (!bytes) return false;
  const auto& data = *bytes.value;
  if (data.size() < 4) return false;
  const uint64_t count =
      uint64_t{data[0]} | uint64_t{data[1]} << 8 | uint64_t{data[2]} << 16 | uint64_t{data[3]} << 24;
  const uint64_t expected = count * (m1_day_file ? m1_record_size : tick_record_size) + 4;
  if (data.size() != expected) return false;
  return m1_day_file ? static_cast<bool>(parse_m1_day_file(data)) : static_cast<bool>(parse_tick_file(data));
}

Outcome<DukaCheck> check_cache_dir(const std::filesystem::path& cache,
                                   const std::optional<std::string>& only_feed) {
  using Answer = Outcome<DukaCheck>;
  std::error_code ec;
  if (!std::filesystem::is_directory(cache, ec)) return Answer::of(DukaCheck{});
  Listing symbols = list_folder(cache);
  if (!symbols) return Answer::fail(symbols.error);
  Walk walk;
  for (const auto& s : *symbols.value) {
    if (!walkable(s) || !s.is_folder) continue;
    if (only_feed && s.name != *only_feed) continue;
    // A folder with links is not the cache's: its look-alike files stay.
    if (!is_cache_symbol_folder(s.path)) continue;
    walk.feed = s.name;
    if (auto error = check_symbol(walk, s)) return Answer::fail(*error);
  }
  return Answer::of(std::move(walk.result));
}

}  // namespace lrv::duka
