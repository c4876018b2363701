#pragma once

#include <string_view>

namespace lrv::tester {

// Whether the terminal's last symbol list ("lrv_symbols.csv" in the common folder) holds `name` as
// one of the broker's symbols, one whose path lies outside "Custom\". A custom symbol may not take
// such a name: the terminal refuses to fill it (5300) and deletes it when the broker offers the name.
bool listed_as_broker_symbol(std::string_view name);

}  // namespace lrv::tester
