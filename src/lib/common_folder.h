#pragma once

#include <optional>
#include <string>

namespace lrv {

// The terminals' common folder: $APPDATA/MetaQuotes/Terminal/Common/Files
// when APPDATA is set (valid UTF-8), else the first such folder among the Wine
// prefixes' roaming folders (terminal_roaming_folders); only when it exists.
// Never created here.
std::optional<std::string> common_files_dir();

// The common folder of the terminal (or data folder) at this path: the one in
// its own Wine prefix, seen as the prefix's program sees APPDATA; with APPDATA
// set, or outside a prefix, common_files_dir().
std::optional<std::string> common_files_dir_of(const std::string& terminal_path);

// The common folder's "LRV" subfolder, through which the core and its scripts
// exchange files; none without a common folder. Not created here.
std::optional<std::string> common_lrv_dir();

}  // namespace lrv
