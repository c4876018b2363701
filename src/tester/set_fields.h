#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/arg_records.h"

namespace lrv::tester {

// The ".set" text of the rows, as format_set_text writes it, where a row whose
// value has no "||" fields keeps the start, step, stop and Y/N fields that the
// same name has in the text it replaces.
std::string format_set_keeping_fields(const std::vector<EaParamIn>& rows, std::string_view old_text);

}  // namespace lrv::tester
