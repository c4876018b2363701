#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lrv {

// The Wine prefixes of this user, each once, in this order: $WINEPREFIX,
// ~/.wine, ~/.mt5 (each when it holds drive_c), then every other folder
// directly in the home folder that holds drive_c and system.reg, by name.
std::vector<std::string> wine_prefixes();

// The user wine runs programs as: $USER, else the account's name.
std::string wine_user();

// The roaming folder a program in the prefix sees as APPDATA: the one of the
// user wine runs it as (drive_c/users/<user>/AppData/Roaming, or "Application
// Data"; each name matched without regard to case), when it exists. Another
// user's folder (a prefix copied from another machine) is never used by a
// program started here.
std::optional<std::string> prefix_roaming_folder(const std::string& prefix);

// Where that roaming folder is, or will be once wine makes it.
std::string prefix_roaming_path(const std::string& prefix);

// The folders whose MetaQuotes folder holds terminals' data: APPDATA alone
// when it is set (valid UTF-8), else the roaming folder of every prefix.
std::vector<std::string> terminal_roaming_folders();

}  // namespace lrv
