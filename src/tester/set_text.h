#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/arg_records.h"
#include "tester/ea_param.h"

namespace lrv::tester {

// The rows of a ".set" text in line order; with a section name only the lines
// of that section ("[TesterInputs]", letter case ignored) count.
std::vector<EaParam> parse_set_text(std::string_view text,
                                    std::optional<std::string_view> section = std::nullopt);

// The ".set" text of the rows: a header comment, then one CR LF line per row.
std::string format_set_text(const std::vector<EaParamIn>& rows);

// Whether the trimmed text is not a whole number in the signed 64-bit range
// (the empty text counts as a whole number).
bool is_not_integer(std::string_view text);

// The editor type of a value and its optimisation fields.
std::string set_value_type(std::string_view value, const std::vector<std::string_view>& optimisation);

}  // namespace lrv::tester
