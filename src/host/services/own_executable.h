#pragma once

#include <string>

namespace lrv::host {

// The running program's file, as the kernel names it now. Resolve it at start:
// once an update has replaced the file, /proc/self/exe names the old, removed one.
// Empty when it cannot be read.
std::string own_executable_path();

}  // namespace lrv::host
