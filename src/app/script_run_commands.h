#pragma once

#include <optional>
#include <string>

#include "lib/answer_json.h"
#include "terminal/terminal_holder.h"

namespace lrv {

// The kind of the script run that holds a terminal: "m1_export", "symbols_export",
// "history_import", or "script" for a run of another kind; none when no script run holds it.
std::optional<std::string> script_run_kind(const TerminalHolder& holder);

// "terminal_holder": who holds the terminal, for every page control that would start, stop or
// close it. Null when no one does; else "holder" is "test" (with the test's "pid" and
// "data_dir"), "script" (with the run's kind as "run", and "over" once the run has ended while its
// terminal still closes), or "trader". Never fails.
AnswerJson terminal_holder_answer(const std::string& terminal_exe);

}  // namespace lrv
