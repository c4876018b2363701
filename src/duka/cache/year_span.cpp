#include "duka/cache/year_span.h"

#include <algorithm>

#include "duka/cache/cache_layout.h"
#include "duka/calendar/calendar.h"
#include "duka/folder_listing.h"

namespace lrv::duka {

std::optional<TimeSpan> symbol_year_span(const std::filesystem::path& symbol_folder) {
  auto entries = list_folder(symbol_folder);
  if (!entries) return std::nullopt;
  std::optional<int32_t> low;
  std::optional<int32_t> high;
  for (const auto& e : *entries.value) {
    const auto year = e.is_folder ? year_folder_number(e.name) : std::nullopt;
    if (!year) continue;
    low = low ? std::min(*low, *year) : *year;
    high = high ? std::max(*high, *year) : *year;
  }
  if (!low) return std::nullopt;
  return TimeSpan{days_from_civil(*low, 1, 1) * 86400, days_from_civil(int64_t{*high} + 1, 1, 1) * 86400 - 1};
}

}  // namespace lrv::duka
