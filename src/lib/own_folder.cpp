#include "lib/own_folder.h"

#include "platform/known_folders.h"

namespace lrv {

std::string own_folder() { return platform::config_home() + "/" + app_folder_name; }

}  // namespace lrv
