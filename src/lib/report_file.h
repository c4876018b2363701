#pragma once

#include <string>

#include "lib/result.h"

namespace lrv {

// A tester report's text (read_text_auto); fails with "Failed to read the
// report file" when it cannot be read or is not valid UTF-16.
Result<std::string> read_report_file(const std::string& path);

}  // namespace lrv
