#pragma once

#include <string>
#include <string_view>

namespace lrv::platform {

enum class KnownFolder { documents, desktop, downloads };

// The user's folder from the XDG user dirs, else $HOME/Documents, Desktop or Downloads.
std::string known_folder(KnownFolder folder);

// $XDG_CONFIG_HOME (default ~/.config) and $XDG_DATA_HOME (default ~/.local/share).
std::string config_home();
std::string data_home();

std::string home_dir();

}  // namespace lrv::platform
