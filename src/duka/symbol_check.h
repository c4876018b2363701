#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lrv::duka {

// Every symbol that becomes a cache folder or a feed address segment passes
// here first: not empty, not "." or "..", and free of "/", "\", ":", NUL and
// control characters. Answers the error text of a refused symbol.
std::optional<std::string> check_feed_symbol(std::string_view symbol);

}  // namespace lrv::duka
