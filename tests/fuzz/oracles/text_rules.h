#pragma once

#include <string>
#include <string_view>

#include "lib/text_codec.h"

namespace lrv::fuzzing {

// Whether `text` is valid UTF-8 with no white space at either end.
inline bool trimmed_utf8(const std::string& text) { return is_utf8(text) && trim_white_space(text) == text; }

}  // namespace lrv::fuzzing
