#pragma once

#include <string>
#include <vector>

namespace lrv::fake {

// The lines of a text, each without its LF or CR LF ending.
std::vector<std::string> text_lines(const std::string& text);

}  // namespace lrv::fake
