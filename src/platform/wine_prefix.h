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

// The Windows path under which the prefix reaches a file: through its drives
// (every "dosdevices/x:" link, and "drive_c" for C:), compared with links
// resolved; the drive whose folder lies deepest wins, so Z: ("/") only when no
// other reaches it. None when no drive of the prefix reaches the file.
std::optional<std::string> windows_path_in_prefix(const std::string& path, const std::string& prefix);

// The prefix a file lies in by its path alone: the folder above its nearest
// "drive_c", or above a "dosdevices" that holds its drive ("…/dosdevices/d:/x").
std::optional<std::string> prefix_holding(const std::string& path);

}  // namespace lrv::platform
