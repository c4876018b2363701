#include "duka/cache_layout.h"

#include <string>

#include "duka/folder_listing.h"
#include "duka/month_length.h"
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

// The cache writer's temporary file: "." + cache file name + "." + random + ".tmp".
bool writer_leftover(std::string_view name, std::string_view suffix) {
  return name.size() > 1 && name.front() == '.' && ends_with(name, ".tmp") &&
         name.find(std::string(suffix) + ".") != std::string_view::npos;
}

bool real_folder_named(const FolderEntry& e, bool (*name_test)(std::string_view)) {
  return e.is_folder && !e.is_link && name_test(e.name);
}

bool year_like(std::string_view name) { return signed_name_number(name).has_value(); }
bool number_like(std::string_view name) { return unsigned_name_number(name).has_value(); }

// The folder holds no link, and each of its folders passes `folder_test`;
// false when it cannot be listed. Files of any name may stand beside them.
template <class Test>
bool folders_pass(const std::filesystem::path& folder, Test folder_test) {
  const auto entries = list_folder(folder);
  if (!entries) return false;
  for (const auto& e : *entries.value)
    if (e.is_link || (e.is_folder && !folder_test(e))) return false;
  return true;
}

bool day_folder(const FolderEntry& e) {
  return real_folder_named(e, number_like) && folders_pass(e.path, [](const FolderEntry&) { return false; });
}

bool month_folder(const FolderEntry& e) {
  return real_folder_named(e, number_like) && folders_pass(e.path, day_folder);
}

bool year_folder(const FolderEntry& e) {
  return real_folder_named(e, year_like) && folders_pass(e.path, month_folder);
}

}  // namespace

std::optional<int32_t> built_year_name(std::string_view name) {
  const auto year = signed_name_number(name);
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
  bool has_year = false;
  for (const auto& e : *entries.value) {
    if (e.is_link || (e.is_folder && !year_folder(e))) return false;
    has_year = has_year || e.is_folder;
  }
  return has_year;
}

bool is_cache_file_name(std::string_view name, std::string_view suffix) {
  return ends_with(name, suffix) || writer_leftover(name, suffix);
}

}  // namespace lrv::duka
