#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/m1_csv.h"
#include "lib/result.h"

namespace lrv::history {

// The "LRV" subfolder of the terminal's common folder (chosen_common_dir: without a terminal, the
// only common folder there is), created with its missing parents (a failure to create it is left to
// the next file operation). Fails with "Common\\Files not found", or naming the prefixes when
// several have a common folder.
Result<std::filesystem::path> common_lrv_dir_for(const std::optional<std::string>& terminal_exe);

// "lrv_m1_<symbol>.csv" in that subfolder; none when there is no such folder.
std::optional<std::filesystem::path> m1_csv_path(std::string_view symbol,
                                                 const std::optional<std::string>& terminal_exe = {});

// The folder of the M1 history files built from the feed's cache for the program's own use: "M1"
// in the program's own folder (never a terminal's), created with its missing parents.
std::filesystem::path feed_m1_dir();

// Where a reconstruction finds its M1 history files: those built from the feed's cache, else those
// in the chosen terminal's common folder.
struct M1Files {
  bool from_cache = false;
  std::optional<std::string> terminal_exe;
};

// The M1 history files of the symbols, each at its first bar. Fails with the symbol check's text
// before any file is opened, then with common_lrv_dir_for's text or the file's own error.
Result<std::vector<M1CsvReader>> open_m1_readers(const std::vector<std::string>& symbols,
                                                 const M1Files& files);

}  // namespace lrv::history
