#include "duka/cache/coverage.h"

#include <algorithm>
#include <vector>

#include "duka/cache/cache_files.h"
#include "duka/calendar/calendar.h"
#include "duka/folder_listing.h"
#include "duka/number_names.h"
#include "duka/symbol_check.h"

namespace lrv::duka {

namespace {

// The number before `suffix` in a file name, when there is one.
std::optional<uint32_t> stem_number(const std::string& name, std::string_view suffix) {
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return std::nullopt;
  return unsigned_name_number(std::string_view(name).substr(0, name.size() - suffix.size()));
}

// Only a regular file is a cache file: a folder or a link at its name holds no hour.
void count_file(DukaCoverage& c, const FolderEntry& file, int64_t start) {
  if (!file.is_regular) return;
  ++c.hours_cached;
  c.bytes_on_disk += file.size;
  // An empty file, or a doubted slot's, holds no data.
  if (file.size == doubted_file_size) ++c.hours_doubted;
  if (file.size <= 4 || file.size == doubted_file_size) return;
  ++c.hours_with_data;
  c.first_unix = c.first_unix ? std::min(*c.first_unix, start) : start;
  c.last_unix = c.last_unix ? std::max(*c.last_unix, start) : start;
}

using Listing = Outcome<std::vector<FolderEntry>>;

}  // namespace

Outcome<DukaCoverage> cache_coverage(const std::filesystem::path& cache, const std::string& symbol,
                                     const std::string& kind) {
  using Answer = Outcome<DukaCoverage>;
  if (auto bad = check_feed_symbol(symbol)) return Answer::fail(*bad);
  DukaCoverage c;
  const auto symbol_folder = cache / symbol;
  if (!is_real_folder(symbol_folder)) return Answer::of(c);
  const bool days = kind == "m1";
  Listing years = list_folder(symbol_folder);
  if (!years) return Answer::fail(years.error);
  for (const auto& y : *years.value) {
    const auto year = signed_name_number(y.name);
    if (!year || y.is_link) continue;
    Listing months = list_folder(y.path);
    if (!months && y.is_folder) {
      c.unreadable.push_back(y.path.string());
      continue;
    }
    if (!months) return Answer::fail(months.error);
    for (const auto& m : *months.value) {
      const auto month = unsigned_name_number(m.name);
      if (!month || m.is_link) continue;
      Listing entries = list_folder(m.path);
      if (!entries && m.is_folder) {
        c.unreadable.push_back(m.path.string());
        continue;
      }
      if (!entries) return Answer::fail(entries.error);
      for (const auto& e : *entries.value) {
        if (days) {
          if (const auto day = stem_number(e.name, "_min1.lrv1"))
            count_file(c, e, days_from_civil(*year, int64_t{*month} + 1, *day) * 86400);
          continue;
        }
        const auto day = unsigned_name_number(e.name);
        if (!day || !e.is_folder) continue;
        Listing hours = list_folder(e.path);
        if (!hours) {
          c.unreadable.push_back(e.path.string());
          continue;
        }
        const int64_t day_start = days_from_civil(*year, int64_t{*month} + 1, *day) * 86400;
        for (const auto& h : *hours.value)
          if (const auto hour = stem_number(h.name, ".fxtick"))
            count_file(c, h, day_start + int64_t{*hour} * 3600);
      }
    }
  }
  return Answer::of(c);
}

}  // namespace lrv::duka
