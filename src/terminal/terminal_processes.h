#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"
#include "platform/process.h"
#include "terminal/terminal_holder.h"

namespace lrv {

// Two paths name the same terminal when their keys are equal: every "/"
// turned into "\" and the whole lower-cased; nothing else is normalised.
std::string terminal_path_key(const std::string& path);

// Whether the process path is a terminal's program: its file name, without a
// final ".exe", is "terminal64" or "terminal" in any case.
bool is_terminal_program(const std::string& path);

// Ends one process: 0 or an errno value (tests give their own).
using EndProcess = int (*)(int pid);

// Ends every running terminal process of this executable. True when at least
// one ran and all of them could be ended; false when none ran or ending one
// failed. Fails with the system's text when the process table cannot be read.
Result<bool> close_terminal(const std::string& terminal_exe);
Result<bool> close_terminal_using(const std::string& terminal_exe, EndProcess end);

// Ends the terminal that a script run of this program started as `pid`, when
// that very process still runs (the pid and start time its claim keeps); never
// another process of the executable, nor a process that got the pid since.
// True when it ended it.
Result<bool> close_script_terminal(const std::string& terminal_exe, int pid);
Result<bool> close_script_terminal_using(const std::string& terminal_exe, int pid, EndProcess end);

// The command: the script run's own terminal when a pid is given, else every
// terminal process of the executable, refused while a run of ours holds it.
Result<bool> close_terminal_command(const std::string& terminal_exe, const std::optional<std::int64_t>& pid);

// The refusal of a script run in a terminal that runs: it is never closed unasked.
inline constexpr const char* terminal_running_refusal =
    "Close the MT5 terminal before export — it is already running.";

// The refusal of a script run in a terminal that runs a test of this program:
// it is that test's, to be ended only by its Stop.
inline constexpr const char* test_running_refusal = "Test is running, please wait…";

// The ids of the running terminal processes of this executable; fails with the
// system's text when the process table cannot be read.
Result<std::vector<int>> terminal_processes_of(const std::string& terminal_exe);

}  // namespace lrv
