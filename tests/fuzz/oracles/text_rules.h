#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/text_codec.h"

namespace lrv::fuzzing {

// The pieces of `text` between each `separator` and the next, the text before the first and after
// the last among them.
inline std::vector<std::string_view> split_at(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const auto at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + separator.size());
  }
}

// Whether `text` is valid UTF-8 with no white space at either end.
inline bool trimmed_utf8(const std::string& text) { return is_utf8(text) && trim_white_space(text) == text; }

}  // namespace lrv::fuzzing
