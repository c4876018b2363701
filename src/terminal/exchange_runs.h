#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace lrv {

// What a script run leaves in its common folder to say it has ended.
struct RunEnd {
  std::string done_file;    // its result file, in the common folder, whose first line names the run
  bool writes_symbol_list;  // the run writes "lrv_symbols.csv"
};

// Claims a common folder for one script run of a terminal, so that no two runs
// share an exchange file, and answers the run's name: its start time, raised
// past the last claim's so that no two runs of the folder share a name. The
// claim is a file in the folder (run, terminal, its process id and start time),
// so that a restart or a second instance of the program sees it. Fails while an
// earlier run there has not ended: a run ends when its done file names it, or
// its terminal process is gone (or never started, or the program that started
// it is gone before it did); an ended claim is replaced (the terminal of an
// ended run that still closes is ended by its pid and start time), one in flight never
// (whichever terminal, command or instance asks). Fails, too, when the claim
// cannot be written: a run is never left unprotected.
Result<std::uint64_t> claim_common_dir(const std::string& common, const std::string& terminal_exe,
                                       const RunEnd& end, std::uint64_t started_at_ms);

// Whether a script run of this terminal holds the common folder: claimed and
// not yet ended, also while its terminal starts.
bool terminal_run_in_flight(const std::string& common, const std::string& terminal_exe);

// The done file (its path in the folder) of the script run of this terminal
// that holds the common folder, claimed by whichever instance of the program;
// none while no such run does.
std::optional<std::string> run_in_flight_done_file(const std::string& common,
                                                   const std::string& terminal_exe);

// The claimed run's terminal started as `pid`, or (pid 0) failed to start,
// which clears the claim.
void run_started(const std::string& common, int pid);

// Whether the run `run` (any run for 0), claimed in the common folder for this
// done file (its path in the folder) and by this terminal when one is given,
// started a terminal that has since exited without a done file that names it,
// as the claim on disk tells; for a named run also after a later run has
// replaced its claim.
bool run_exited_unfinished(const std::string& common, const std::string& done_file, std::uint64_t run,
                           const std::optional<std::string>& terminal_exe = std::nullopt);

// The done file of the run last claimed in the common folder when `pid` is that run's terminal
// (by its start time), still running after the run has ended; none otherwise.
std::optional<std::string> run_closing_done_file(const std::string& common, const std::string& terminal_exe,
                                                 int pid);

// Whether `pid` is the very process (by its start time) that the run last
// claimed in the common folder started as this terminal.
bool claimed_terminal_process(const std::string& common, const std::string& terminal_exe, int pid);

// The run a done file names in its first line ("run=<run>"); none without one.
std::optional<std::uint64_t> run_name(std::string_view done_text);

// A done file's result for the run `run`: the text after its run line when that
// line names the run. For 0 (any run) the text after a run line, or the whole
// text of a done file without one. None for a done file of another run.
std::optional<std::string_view> own_run_result(std::string_view done_text, std::uint64_t run);

// The result of the run `run` (any run for 0) in the done file at `path`; none
// while it is missing, unreadable, or another run's.
std::optional<std::string> read_run_result(const std::string& path, std::uint64_t run);

// Whether the common folder's "lrv_symbols.csv" is this terminal's, by the
// folder's record of the terminal whose run last writes it (kept beside it on
// disk); a list without that record was written by a terminal this program did
// not start.
bool symbol_list_is_of(const std::string& common, const std::string& terminal_exe);

// The file in the common folder that keeps a terminal's own symbol list once
// a run of another terminal there replaces "lrv_symbols.csv".
std::string own_symbol_list_path(const std::string& common, const std::string& terminal_exe);

// This terminal's symbol list in the common folder: "lrv_symbols.csv" when it
// is the terminal's (symbol_list_is_of), else the copy kept for it; none when
// the terminal has none.
std::optional<std::string> terminal_symbol_list(const std::string& common, const std::string& terminal_exe);

}  // namespace lrv
