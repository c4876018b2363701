#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace lrv::duka {

// cache / symbol / YYYY / MM / DD / HH.fxtick, month counted from 0.
std::filesystem::path tick_file_path(const std::filesystem::path& cache, const std::string& symbol,
                                     int32_t year, int32_t month, int32_t day, int32_t hour);

// cache / symbol / YYYY / MM / DD_min1.lrv1, month counted from 0.
std::filesystem::path m1_day_file_path(const std::filesystem::path& cache, const std::string& symbol,
                                       int32_t year, int32_t month, int32_t day);

}  // namespace lrv::duka
