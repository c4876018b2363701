#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/arg_records.h"

namespace lrv::tester {

// Whether the text holds CR, LF or NUL, any of which would end or break a
// line of an ini or ".set" file.
bool breaks_line(std::string_view text);

// "{what} may not hold CR, LF or NUL" when the text breaks a line.
std::optional<std::string> line_break_error(std::string_view what, std::string_view text);

// The first row that cannot be written as one line of its own: a name or
// value that breaks the line, or a parameter name that holds "=" or begins
// (after blanks) with "[" or ";", or a value that holds "||" (the field
// separator of a ".set" line), and so would read back as something else.
std::optional<std::string> unsafe_row_error(const std::vector<EaParamIn>& rows);

}  // namespace lrv::tester
