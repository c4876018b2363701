#pragma once

#include <filesystem>

#include "duka/outcome.h"

namespace lrv::duka {

// The default cache folder, "LorvaneStudio/DukascopyData" under the user's
// Documents folder (from USERPROFILE, else HOME), created when missing.
Outcome<std::filesystem::path> default_cache_dir();

}  // namespace lrv::duka
