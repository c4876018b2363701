#pragma once

#include <filesystem>

namespace lrv::mql5 {

// Moves `from` to `to` in one step, replacing a file there.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace lrv::mql5
