#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace lrv::host {

// The text with its letters in lower case, byte by byte (header names, schemes, hosts, PRAGMAs).
inline std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace lrv::host
