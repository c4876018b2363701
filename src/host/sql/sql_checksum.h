#pragma once

#include <string>
#include <string_view>

namespace lrv::host {

// SHA-384 of the bytes of `text`: 48 raw bytes.
std::string sha384(std::string_view text);

}  // namespace lrv::host
