#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace lrv::duka {

// A year folder's name as a number (as number_names reads it) within the years the feed holds
// (2003 to the year of tomorrow).
std::optional<int32_t> year_folder_number(std::string_view name);

// Names exactly as the cache path builders write them, with the value they
// stand for: a year "{:04}", a month "{:02}" from 0 to 11, a day "{:02}" that
// exists in its month, an hour file "{:02}.fxtick" from 0 to 23 and a day M1
// file "{:02}_min1.lrv1".
std::optional<int32_t> built_year_name(std::string_view name);
std::optional<int32_t> built_month_name(std::string_view name);
std::optional<int32_t> built_day_name(std::string_view name, int32_t year, int32_t month);
std::optional<int32_t> built_hour_file_name(std::string_view name);
std::optional<int32_t> built_m1_file_name(std::string_view name, int32_t year, int32_t month);

// A symbol folder of the cache: a real folder (not a link) holding at least one real year folder
// named as the cache writes it. Whatever else stands in it, at any depth, is foreign and stays.
bool is_cache_symbol_folder(const std::filesystem::path& folder);

// The cache file a temporary file of the cache writer was to become: "." + name + "." + twelve
// hex digits + ".tmp" answers name.
std::optional<std::string_view> leftover_target(std::string_view name);

}  // namespace lrv::duka
