#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lrv::symbols {

// Up to 8 distinct NUL-terminated ASCII names (2 to 24 name characters, the
// first two letters) in the order they first appear.
std::vector<std::string> scan_symbol_names(std::string_view bytes);

// The first `limit` bytes of a regular file (fewer for a shorter one), taken
// through no link; none for any other file, or when a read fails.
std::optional<std::string> read_file_head(const std::string& path, std::size_t limit);

// "debug_broker_symbols": a text description of the terminal's "bases"
// folder, the symbol names found in its likely symbol files and, for the
// named server, hex rows of its ticker and "symbols-" files. A server that is
// not a single path component counts as none. Never fails.
std::string debug_broker_symbols(const std::string& data_dir, const std::string& server);

}  // namespace lrv::symbols
