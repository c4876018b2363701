#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "history/m1_export.h"
#include "lib/result.h"

namespace lrv::tester {

// The import script's done file in the common folder's "LRV", naming its run.
inline constexpr const char* import_done_name = "lrv_import_done.txt";

// "mt5_import_history": writes the cached ticks or bars of the range as the
// import CSV and its parameter file into the common folder's "LRV", writes
// and compiles the import script, closes a running terminal of the
// executable and starts it on the script. Fails with "no data in selected
// range", "common files dir not found", the compiler's texts or the I/O error.
Result<history::ScriptLaunch> mt5_import_history(
    const std::string& terminal_exe, const std::string& data_dir, const std::string& dest_dir,
    const std::string& duka_symbol, const std::string& symbol_name, const std::string& group,
    const std::string& reference, std::uint32_t digits, const std::string& kind, std::int64_t from_unix,
    std::int64_t to_unix, std::int32_t gmt_offset, const std::string& dst, bool force,
    const std::optional<std::string>& login, const std::optional<std::string>& server);

}  // namespace lrv::tester
