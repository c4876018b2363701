#pragma once

#include <string>

namespace lrv::platform {

// Our own folder for temporary files (mode 0700, owned by this user) under the
// system temporary folder, created when missing. Returns 0 and sets `dir`, or
// an errno value (EPERM when the folder exists but is not private to us).
int private_temp_dir(std::string& dir);

}  // namespace lrv::platform
