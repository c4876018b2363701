#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/arg_records.h"

namespace lrv::tester {

// The inputs that an expert's source declares ("input" or "sinput", not
// "input group") with a literal default (a number, true/false or a quoted
// text, quotes removed), in source order; inputs without one are left out.
std::vector<EaParamIn> source_input_defaults(std::string_view source);

// The inputs of the expert at dataDir/MQL5/Experts/<expert>.mq5; none
// without a readable source.
std::vector<EaParamIn> expert_input_defaults(const std::string& data_dir, const std::string& expert);

// The rows given, then every default whose name no row has.
std::vector<EaParamIn> with_defaults(std::vector<EaParamIn> rows, const std::vector<EaParamIn>& defaults);

}  // namespace lrv::tester
