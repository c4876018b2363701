#pragma once

#include "config/app_context.h"

namespace lrv::config {

// The 32 x 32 RGBA window icon, in constant data.
const WindowIcon& window_icon();

}  // namespace lrv::config
