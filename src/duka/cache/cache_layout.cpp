#include "duka/cache/cache_layout.h"

#include <string>

#include "duka/calendar/calendar.h"
#include "duka/calendar/feed_span.h"
#include "duka/calendar/month_length.h"
#include "duka/folder_listing.h"
#include "duka/number_names.h"
#include "duka/number_text.h"

namespace lrv::duka {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A two-digit name "{:02}" of a value from low to high.
std::optional<int32_t> two_digits(std::string_view name, int32_t low, int32_t high) {
  const auto value = unsigned_name_number(name);
  if (!value || *value < static_cast<uint32_t>(low) || *value > static_cast<uint32_t>(high))
    return std::nullopt;
  if (name != zero_padded(*value, 2)) return std::nullopt;
  return static_cast<int32_t>(*value);
}

std::optional<int32_t> before_suffix(std::string_view name, std::string_view suffix, int32_t low,
                                     int32_t high) {
  if (!ends_with(name, suffix)) return std::nullopt;
  return two_digits(name.substr(0, name.size() - suffix.size()), low, high);
}

// The years the feed holds: from its first to the one of tomorrow.
bool feed_year(int32_t year) {
  return year >= utc_year(feed_history_start_unix) &&
         year <= utc_year(feed_history_end_unix(system_now_unix()));
}

bool real_folder(const FolderEntry& e) { return e.is_folder && !e.is_link; }

}  // namespace

std::optional<int32_t> year_folder_number(std::string_view name) {
  const auto year = signed_name_number(name);
  if (!year || !feed_year(*year)) return std::nullopt;
  return year;
}

std::optional<int32_t> built_year_name(std::string_view name) {
  const auto year = year_folder_number(name);
  if (!year || name != zero_padded(*year, 4)) return std::nullopt;
  return year;
}

std::optional<int32_t> built_month_name(std::string_view name) { return two_digits(name, 0, 11); }

std::optional<int32_t> built_day_name(std::string_view name, int32_t year, int32_t month) {
  return two_digits(name, 1, days_in_month(year, month + 1));
}

std::optional<int32_t> built_hour_file_name(std::string_view name) {
  return before_suffix(name, ".fxtick", 0, 23);
}

std::optional<int32_t> built_m1_file_name(std::string_view name, int32_t year, int32_t month) {
  return before_suffix(name, "_min1.lrv1", 1, days_in_month(year, month + 1));
}

bool is_cache_symbol_folder(const std::filesystem::path& folder) {
  if (!is_real_folder(folder)) return false;
  const auto entries = list_folder(folder);
  if (!entries) return false;
  for (const auto& e : *entries.value)
    if (real_folder(e) && built_year_name(e.name)) return true;
  return false;
}

std::optional<std::string_view> leftover_target(std::string_view name) {
  constexpr std::size_t random_digits = 12;
  constexpr std::string_view tail = ".tmp";
  if (name.size() < 1 + 1 + random_digits + tail.size() + 1 || name.front() != '.' || !ends_with(name, tail))
    return std::nullopt;
  const std::string_view inner = name.substr(1, name.size() - 1 - tail.size());
  const std::string_view random = inner.substr(inner.size() - random_digits);
  for (char c : random)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  if (inner[inner.size() - random_digits - 1] != '.') return std::nullopt;
  return inner.substr(0, inner.size() - random_digits - 1);
}

}  // namespace lrv::duka
