#pragma once

#include <string_view>

namespace lrv::history {

// The text of LrvExportHistory.mq5 (without byte-order mark), compiled in from mql5/.
std::string_view export_script_text();

}  // namespace lrv::history
