#pragma once

#include <optional>
#include <string>

namespace lrv::symbols {

// A symbol that the terminal's own list holds: among the symbol folders of
// dataDir/bases/<server>/history (of every server folder when the server is
// empty), the first named like EURUSD ("EURUSDm", "EURUSD.a"), else the first
// by name; none when there is no such folder.
std::optional<std::string> terminal_list_symbol(const std::string& data_dir, const std::string& server);

}  // namespace lrv::symbols
