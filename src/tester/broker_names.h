#pragma once

#include <string>
#include <string_view>

namespace lrv::tester {

// Whether the terminal's own last symbol list (terminal_symbol_list in its common folder) holds
// `name` as one of the broker's symbols, one whose path lies outside "Custom\". A custom symbol may not take
// such a name: the terminal refuses to fill it (5300) and deletes it when the broker offers the name.
bool listed_as_broker_symbol(std::string_view name, const std::string& terminal_exe,
                             const std::string& data_dir);

}  // namespace lrv::tester
