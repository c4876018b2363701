#pragma once

#include <string>

namespace lrv {

// The program's folder under the configuration home, which holds its database and the files it
// makes for its own use.
inline constexpr const char* app_folder_name = "com.lorvane.studio";

// $XDG_CONFIG_HOME (default ~/.config) joined with app_folder_name; not created here.
std::string own_folder();

}  // namespace lrv
