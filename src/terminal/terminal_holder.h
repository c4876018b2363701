#pragma once

#include <optional>
#include <string>

namespace lrv {

// Who holds a terminal: a test of this program (started by any page or instance, before or after
// a restart), a script run of this program, the trader (a process of the executable that no run
// of ours accounts for), or no one. Read from disk and the process table, so every instance
// answers alike.
struct TerminalHolder {
  enum class Kind { none, test, script, trader };
  Kind kind = Kind::none;
  int pid = 0;            // the test's terminal; 0 while it starts
  std::string data_dir;   // the test's data folder
  std::string done_file;  // the script run's done file, its path in the common folder
  bool run_over = false;  // the script run has ended; its terminal still closes
};

TerminalHolder terminal_holder(const std::string& terminal_exe);

// Whether anyone holds the terminal; false on any failure.
bool terminal_running(const std::string& terminal_exe);

// Why a script start is refused when it is asked for: a test of ours holds the terminal, or the
// trader does (`trader_text` then). A script run of ours is left to the common folder's claim.
std::optional<std::string> start_refusal(const TerminalHolder& holder, const char* trader_text);

// Why a start of a run of ours must not start this terminal now, asked at the moment it would start
// it (its own claim on the common folder apart): a test of ours runs there, or the trader's terminal
// runs (`trader_text` then). None when the terminal is free.
std::optional<std::string> terminal_start_refusal(const std::string& terminal_exe, const char* trader_text);

// The refusal of a close the user asks for: a terminal that a run of ours holds is that run's,
// ended only by its own Stop or script. None when the terminal is the trader's or no one's, or the
// closing terminal of a script run that has ended.
std::optional<std::string> close_refusal(const TerminalHolder& holder);

}  // namespace lrv
