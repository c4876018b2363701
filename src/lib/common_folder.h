#pragma once

#include <optional>
#include <string>

namespace lrv {

// The terminals' common folder: $APPDATA/MetaQuotes/Terminal/Common/Files,
// only when APPDATA is set (valid UTF-8) and that folder exists. Never created here.
std::optional<std::string> common_files_dir();

// The common folder's "LRV" subfolder, through which the core and its scripts
// exchange files; none without a common folder. Not created here.
std::optional<std::string> common_lrv_dir();

}  // namespace lrv
