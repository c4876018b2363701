#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace lrv::duka {

// Folder names of a symbol folder's tree as numbers (as number_names reads them) within the ranges
// the cache holds: years the feed holds (2003 to the year of tomorrow), months 0 to 11 (the cache
// counts them from 0), days 1 to 31. Any other folder is foreign: the walks skip it and keep it,
// and it is never a reason to pass over the symbol's cache files.
std::optional<int32_t> year_folder_number(std::string_view name);
std::optional<int32_t> month_folder_number(std::string_view name);
std::optional<int32_t> day_folder_number(std::string_view name);

// Names exactly as the cache path builders write them, with the value they
// stand for: a year "{:04}", a month "{:02}" from 0 to 11, a day "{:02}" that
// exists in its month, an hour file "{:02}.fxtick" from 0 to 23 and a day M1
// file "{:02}_min1.lrv1".
std::optional<int32_t> built_year_name(std::string_view name);
std::optional<int32_t> built_month_name(std::string_view name);
std::optional<int32_t> built_day_name(std::string_view name, int32_t year, int32_t month);
std::optional<int32_t> built_hour_file_name(std::string_view name);
std::optional<int32_t> built_m1_file_name(std::string_view name, int32_t year, int32_t month);

// A symbol folder of the cache: a real folder holding at least one year
// folder, with no link among the entries of its year, month and day folders.
// Files of any name may stand at any depth (the user's notes, a file
// manager's own files), and foreign folders are passed over; a link makes it
// a folder of someone else.
bool is_cache_symbol_folder(const std::filesystem::path& folder);

// A file the cache writes under a name ending in `suffix` (".fxtick" in a day
// folder, "_min1.lrv1" in a month folder), the writer's leftover
// temporary files included.
bool is_cache_file_name(std::string_view name, std::string_view suffix);

}  // namespace lrv::duka
