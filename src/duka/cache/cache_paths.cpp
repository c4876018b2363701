#include "duka/cache/cache_paths.h"

#include "duka/number_text.h"

namespace lrv::duka {

std::filesystem::path tick_file_path(const std::filesystem::path& cache, const std::string& symbol,
                                     int32_t year, int32_t month, int32_t day, int32_t hour) {
  return cache / symbol / zero_padded(year, 4) / zero_padded(month, 2) / zero_padded(day, 2) /
         (zero_padded(hour, 2) + ".fxtick");
}

std::filesystem::path m1_day_file_path(const std::filesystem::path& cache, const std::string& symbol,
                                       int32_t year, int32_t month, int32_t day) {
  return cache / symbol / zero_padded(year, 4) / zero_padded(month, 2) / (zero_padded(day, 2) + "_min1.lrv1");
}

}  // namespace lrv::duka
