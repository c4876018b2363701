#pragma once

#include <filesystem>
#include <string_view>

namespace lrv {

// The entry of `folder` named `name`, or else one whose name differs only in
// ASCII letter case (as Windows matches names); folder/name when neither is there.
std::filesystem::path child_any_case(const std::filesystem::path& folder, std::string_view name);

}  // namespace lrv
