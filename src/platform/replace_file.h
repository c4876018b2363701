#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lrv::platform {

// Why a file could not be replaced: the system error, and whether the new file
// could not even be created.
struct ReplaceFailure {
  int error = 0;
  bool creating = false;
};

// Writes the bytes to a new file beside `path` ("<path>.lrv-<hex>.tmp", with the
// old file's mode, synced to disk) and renames it into place, so the path holds
// either its old contents or all of the new ones; nothing is left beside it.
std::optional<ReplaceFailure> replace_file(const std::string& path, std::string_view bytes);

}  // namespace lrv::platform
