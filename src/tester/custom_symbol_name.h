#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lrv::tester {

// The terminal creates a custom symbol only when its name and every folder of its group (folders
// separated by "\") hold nothing but Latin letters, digits and ".", "_", "&", "#", the name at most
// 31 characters and the symbol's whole path ("Custom\", the group, "\" and the name) at most 127
// (error 5303). The error text for the first rule broken; none when the terminal accepts both. An
// empty name passes (the script reports it), as does an empty group.
std::optional<std::string> custom_symbol_name_error(std::string_view name, std::string_view group);

}  // namespace lrv::tester
