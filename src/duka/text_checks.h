#pragma once

#include <string_view>

namespace lrv::duka {

// True when the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view text);

}  // namespace lrv::duka
