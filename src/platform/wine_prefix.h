#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lrv::platform {

// The Wine prefix that holds a file: the folder above its nearest "drive_c"
// ancestor; none for a file outside any prefix.
std::optional<std::string> wine_prefix_of(const std::string& path);

// The prefix that wine uses when WINEPREFIX is not set: ~/.wine.
std::string default_wine_prefix();

// The drive of an absolute Windows path ("C:\x" or "c:/x"), lower-cased; none for any other path.
std::optional<char> windows_drive(std::string_view windows_path);

// The file that a Windows path names in a prefix: a drive is the prefix's
// "dosdevices/x:" link, else C: is "drive_c" and Z: is "/"; none for another
// drive or a path that is not absolute.
std::optional<std::string> path_in_prefix(std::string_view windows_path, const std::string& prefix);

// The Windows form of a file inside a prefix's drive_c ("C:\Program Files\x");
// none outside it.
std::optional<std::string> windows_path_in_prefix(const std::string& path, const std::string& prefix);

}  // namespace lrv::platform
