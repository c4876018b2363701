#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace lrv {

// The largest file the commands that read a file the page names will read.
inline constexpr std::size_t max_read_size = std::size_t{256} << 20;

// The commands that read or write a file the page names take only a path the
// user picked in an open or save dialog (host/picked_paths.h), or a file inside
// a terminal data folder that discovery finds (tester reports, presets, the
// tester cache). Answers "path not allowed: {path}" for any other.
std::optional<std::string> path_refusal(const std::string& path);

}  // namespace lrv
