#pragma once

#include <string>

namespace lrv::host {

// The dialog service's init script: alert and confirm through the dialog
// service in the window, and an in-page stand-in for every dialog in serve mode.
std::string dialog_init_script();

}  // namespace lrv::host
