#pragma once

#include <string_view>

// The embedding step shared with the M1 export script generates its functions
// in lrv::history.
namespace lrv::history {

// The text of LrvExportSymbols.mq5 (without byte-order mark), compiled in from mql5/.
std::string_view export_symbols_script_text();

}  // namespace lrv::history
