#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lrv::host {

// Standard base64 with padding. Decoding refuses anything that is not wholly base64.
std::optional<std::string> from_base64(std::string_view text);
std::string to_base64(std::string_view bytes);

}  // namespace lrv::host
