#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace lrv::duka {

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
// folder and nothing but year folders of month folders, which hold day
// folders of hour tick files and day M1 files (and leftovers of the cache
// writer's temporary files). Links anywhere make it something else.
bool is_cache_symbol_folder(const std::filesystem::path& folder);

}  // namespace lrv::duka
