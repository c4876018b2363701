#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "lib/result.h"

namespace lrv::tester {

// What the import reads from the history cache.
struct ImportRange {
  std::string dest_dir;
  std::string duka_symbol;
  bool bars = false;
  std::int64_t from_unix = 0;
  std::int64_t to_unix = 0;
  std::uint32_t digits = 5;
  std::int32_t gmt_offset = 0;
  std::string dst;
};

// Writes the import CSV of every cached hour (ticks) or day (bars) of the
// range to `out`, shifted to the broker's clock and in ascending time order
// (equal times keep their reading order; a bar on the minute of the bar
// before it is dropped). Holds only the lines that a daylight-saving shift
// can still reorder, at most about one file and one hour. Unreadable files
// are skipped. Answers the number of lines; fails with the I/O error text.
Result<std::uint64_t> write_import_csv(const ImportRange& range, const std::filesystem::path& out);

}  // namespace lrv::tester
