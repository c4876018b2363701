#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/result.h"
#include "symbols/symbol_list.h"

namespace lrv::symbols {

// "read_symbols_export": the list the export run `run` wrote (the launch's
// started_at_ms), once its done file names the run and the list was not
// replaced after it; for 0, the list there. With a login expected, that
// login's saved copy stands in when the copy is not older than the run's start
// and, for a run, the run has ended with its list. With a login expected, a
// list that names another login (or none) answers none. An accepted export that
// names a login is saved as that login's copy; the first symbol becomes the
// server's known symbol. The list is that of the common folder of the chosen
// terminal (chosen_common_dir), and its own (terminal_symbol_list), never
// another terminal's. Never fails: every problem answers none.
std::optional<SymbolList> read_symbols_export(std::uint64_t run,
                                              const std::optional<std::string>& expect_login,
                                              const std::optional<std::string>& terminal_exe = {});

// "read_symbols_export" as the page calls it: read_symbols_export, except that a fresh export
// whose script wrote a failure in place of the login ("error=no login") fails with that text,
// with a login expected or not, so the page learns why no list comes; so does a wait (a run
// named) once the terminal that run started has exited without its list; and it fails, naming the
// prefixes, when no terminal is chosen and several prefixes have a common folder.
Result<std::optional<SymbolList>> symbols_export_answer(std::uint64_t run,
                                                        const std::optional<std::string>& expect_login,
                                                        const std::optional<std::string>& terminal_exe = {});

// "clear_symbols_cache": deletes "lrv_symbols.csv", the per-login copies and
// the known-symbol files of the chosen terminal's common folder (the terminals'
// own lists with them); answers how many went.
std::uint64_t clear_symbols_cache(const std::optional<std::string>& terminal_exe = {});

// "clear_symbols_cache" as the page calls it: failing, naming the prefixes,
// when no terminal is chosen and several prefixes have a common folder.
Result<std::uint64_t> clear_symbols_answer(const std::optional<std::string>& terminal_exe);

}  // namespace lrv::symbols
