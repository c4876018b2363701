#pragma once

#include <optional>
#include <string>

namespace lrv {

// "terminal_script_run": the kind of the script run of this program (this page, another instance,
// or one before a restart) that holds the terminal's common folder and has not ended:
// "m1_export", "symbols_export", "history_import", or "script" for a run of another kind; none
// while no such run holds it. Reads the claim alone; never fails.
std::optional<std::string> terminal_script_run(const std::string& terminal_exe);

}  // namespace lrv
