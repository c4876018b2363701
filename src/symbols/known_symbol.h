#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lrv::symbols {

// "lrv_known_{file_safe_name(trimmed server)}.txt" in the common folder;
// none without a common folder.
std::optional<std::string> known_symbol_path(std::string_view server);

// The server's recorded symbol, trimmed, when it is a valid known symbol.
std::optional<std::string> read_known_symbol(std::string_view server);

// Records the trimmed symbol for the trimmed server; does nothing when either
// is empty, and ignores failures.
void write_known_symbol(std::string_view server, std::string_view symbol);

// "has_known_symbol".
bool has_known_symbol(const std::string& server);

}  // namespace lrv::symbols
