#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace lrv::history {

// The common folder's "LRV" subfolder, created with its missing parents (a failure to create it is
// left to the next file operation); none without a common folder.
std::optional<std::filesystem::path> ensure_common_lrv_dir();

// "lrv_m1_<symbol>.csv" in the "LRV" subfolder, which is created when missing.
std::optional<std::filesystem::path> m1_csv_path(std::string_view symbol);

}  // namespace lrv::history
