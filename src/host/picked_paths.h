#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace lrv::host {

// The paths the user picked in an open or save dialog, kept for the life of
// the process: the commands that read or write a file the page names take
// such a path (or one that discovery finds). Paths are kept and compared with
// every link resolved; a relative path is never kept.

// Keeps the dialog's answer: a path, an array of paths, or null (nothing picked).
void remember_picked(const nlohmann::json& answer);

bool was_picked(const std::string& path);

}  // namespace lrv::host
