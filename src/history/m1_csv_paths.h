#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/m1_csv.h"
#include "lib/result.h"

namespace lrv::history {

// The common folder's "LRV" subfolder, created with its missing parents (a failure to create it is
// left to the next file operation); none without a common folder.
std::optional<std::filesystem::path> ensure_common_lrv_dir();

// "lrv_m1_<symbol>.csv" in the "LRV" subfolder, which is created when missing.
std::optional<std::filesystem::path> m1_csv_path(std::string_view symbol);

// The M1 history files of the symbols, each at its first bar. Fails with the symbol check's text
// before any file is opened, then with "Common\\Files not found" or the file's own error.
Result<std::vector<M1CsvReader>> open_m1_readers(const std::vector<std::string>& symbols);

}  // namespace lrv::history
