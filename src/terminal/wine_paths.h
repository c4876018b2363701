#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace lrv::discovery {

// The file that a Windows path of a terminal (such as the install folder in
// "origin.txt") names on this system. Terminals here live in a Wine prefix:
// a drive "X:" is the prefix's "dosdevices/x:" (or "drive_c" for C:), found
// among the folders above `near` (a data folder inside the prefix), else in
// $WINEPREFIX or ~/.wine. Each component is matched without regard to letter
// case when no exact match exists, as Wine does. An absolute POSIX path is
// taken as it is. None when the drive cannot be found or the path is relative.
std::optional<std::filesystem::path> native_path_of(std::string_view windows_path,
                                                    const std::filesystem::path& near);

}  // namespace lrv::discovery
