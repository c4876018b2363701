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
// folder, whose folders at every depth are year folders of month folders of
// day folders, named by numbers. Files of any name may stand at any depth
// (the user's notes, a file manager's own files); a link anywhere, or a
// folder of another name or depth, makes it a folder of someone else.
bool is_cache_symbol_folder(const std::filesystem::path& folder);

// A file the cache writes under a name ending in `suffix` (".fxtick" in a day
// folder, "_min1.lrv1" in a month folder), the writer's leftover
// temporary files included.
bool is_cache_file_name(std::string_view name, std::string_view suffix);

}  // namespace lrv::duka
