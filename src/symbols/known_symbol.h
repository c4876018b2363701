#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lrv::symbols {

// "lrv_known_{file_safe_name(trimmed server)}.txt" in the terminal's common
// folder (chosen_common_dir); none without one, or when no terminal is chosen
// and several prefixes have one.
std::optional<std::string> known_symbol_path(std::string_view server,
                                             const std::optional<std::string>& terminal_exe = {});

// The server's recorded symbol, trimmed, when it is a valid known symbol.
std::optional<std::string> read_known_symbol(std::string_view server,
                                             const std::optional<std::string>& terminal_exe = {});

// Records the trimmed symbol for the trimmed server; does nothing when either
// is empty, and ignores failures.
void write_known_symbol(std::string_view server, std::string_view symbol,
                        const std::optional<std::string>& terminal_exe = {});

// "has_known_symbol".
bool has_known_symbol(const std::string& server, const std::optional<std::string>& terminal_exe = {});

}  // namespace lrv::symbols
