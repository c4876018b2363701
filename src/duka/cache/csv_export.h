#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "duka/outcome.h"

namespace lrv::duka {

// What one CSV export writes.
struct CsvExportRequest {
  std::filesystem::path cache;
  std::string symbol;
  std::filesystem::path out_file;
  int64_t from_unix = 0;
  int64_t to_unix = 0;
  uint32_t digits = 0;
  std::string kind;  // "m1" for bars, anything else for ticks
  int32_t gmt_offset = 0;
  std::string dst;  // "off", "eu", anything else for the US rule
};

// Writes every record of every cached day file ("m1") or hour file of the
// range to the CSV file, times shifted to local time, and answers the number
// of lines. A refused symbol or digits above max_csv_digits fail before the
// file is touched; missing or damaged cache files are skipped.
Outcome<uint64_t> export_csv(const CsvExportRequest& request);

}  // namespace lrv::duka
