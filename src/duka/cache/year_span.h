#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace lrv::duka {

// Unix seconds from the first second of the smallest year to the last second
// of the largest year whose year folders (year_folder_number) stand in a
// symbol folder; none when it holds none or cannot be listed.
struct TimeSpan {
  int64_t first;
  int64_t last;
};

std::optional<TimeSpan> symbol_year_span(const std::filesystem::path& symbol_folder);

}  // namespace lrv::duka
