#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "duka/outcome.h"

namespace lrv::duka {

// What the cache holds of one symbol and kind.
struct DukaCoverage {
  uint64_t hours_cached = 0;     // files of the kind found
  uint64_t hours_with_data = 0;  // those longer than 4 bytes
  uint64_t bytes_on_disk = 0;
  std::optional<int64_t> first_unix;    // start of the first file with data
  std::optional<int64_t> last_unix;     // start of the last file with data
  std::vector<std::string> unreadable;  // the year, month and day folders that could not be listed
  uint64_t hours_doubted = 0;           // the doubted slots' files among hours_cached
};

// Walks cache / symbol / year / month (/ day) and counts the hour tick files,
// or the day M1 files for the kind "m1". A year, month or day folder that
// cannot be listed is named (its path) and the rest counted; fails with
// io_error_text when the symbol folder cannot be listed, or an entry with a
// year or month name that is no folder; links are not followed.
Outcome<DukaCoverage> cache_coverage(const std::filesystem::path& cache, const std::string& symbol,
                                     const std::string& kind);

}  // namespace lrv::duka
