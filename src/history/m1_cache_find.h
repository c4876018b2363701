#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "duka/calendar/market_week.h"
#include "lib/result.h"

namespace lrv::history {

// The span an M1 history file says it holds: the meta line's from and to, in milliseconds.
struct M1FileSpan {
  int64_t from_ms = 0;
  int64_t to_ms = 0;
};

// From the file's first line: none when it is not a meta line. A missing or unreadable from
// gives -1000, a missing or unreadable to gives 0.
std::optional<M1FileSpan> read_m1_meta(const std::filesystem::path& path);

// The time of the file's last bar, found in its tail; none when the tail holds no bar.
std::optional<int64_t> last_m1_bar_ms(const std::filesystem::path& path);

// "m1_cache_find": every symbol has an M1 history file that covers [fromMs, toMs], by its meta line and
// its last bar, in the terminal's common folder (chosen_common_dir). At each end a file may lack up to
// three days while the symbols' week (every day when not known) is closed, or open for less than an
// hour of it, or not yet come; a file an export may have cut short (unfinished_m1_symbols) covers
// nothing.
bool m1_cache_find(const std::vector<std::string>& symbols, int64_t from_ms, int64_t to_ms,
                   const std::optional<std::string>& terminal_exe = {},
                   std::optional<duka::TradingWeek> week = std::nullopt);

// "m1_cache_find" as the page calls it: failing, naming the prefixes, when no terminal is chosen and
// several prefixes have a common folder. `crypto` and `stock` tell the week as the download commands
// take it; a week is known only when one of them is given.
Result<bool> m1_cache_find_answer(const std::vector<std::string>& symbols, int64_t from_ms, int64_t to_ms,
                                  const std::optional<std::string>& terminal_exe,
                                  const std::optional<bool>& crypto, const std::optional<bool>& stock);

}  // namespace lrv::history
