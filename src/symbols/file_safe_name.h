#pragma once

#include <string>
#include <string_view>

namespace lrv::symbols {

// The text with every character that is not an ASCII letter or digit turned
// into one "_" (a multi-byte UTF-8 character too), for names of cache files.
std::string file_safe_name(std::string_view text);

}  // namespace lrv::symbols
