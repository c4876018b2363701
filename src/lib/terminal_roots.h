#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lrv {

// The Wine prefixes of this user, each once, in this order: $WINEPREFIX,
// ~/.wine, ~/.mt5 (each when it holds drive_c), then every other folder
// directly in the home folder that holds drive_c and system.reg, by name.
std::vector<std::string> wine_prefixes();

// The roaming application-data folders under a prefix: every user's
// drive_c/users/<user>/AppData/Roaming (or "Application Data"), by user name.
std::vector<std::string> prefix_roaming_folders(const std::string& prefix);

// The roaming folder a program in the prefix sees as APPDATA: that of the
// user named by $USER, else the first one there is.
std::optional<std::string> prefix_roaming_folder(const std::string& prefix);

// The folders whose MetaQuotes folder holds terminals' data: APPDATA alone
// when it is set (valid UTF-8), else the roaming folders of every prefix.
std::vector<std::string> terminal_roaming_folders();

}  // namespace lrv
