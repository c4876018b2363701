#pragma once

#include <string>
#include <string_view>

namespace lrv::tester {

// A single path component: not empty, not "." or "..", and without "/", "\"
// or NUL, so joined to a folder it stays directly inside that folder.
bool is_safe_file_name(std::string_view name);

// One or more safe components separated by "\" (or "/"), without a drive
// colon, so joined to a folder it stays inside that folder.
bool is_safe_relative_name(std::string_view name);

// The relative name with "\" separators turned into this system's "/".
std::string native_relative_path(std::string_view name);

}  // namespace lrv::tester
