#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lrv::platform {

// One program to start. A program with a window keeps our standard output and
// error; a console tool without one gets none (its output is dropped unless
// it is captured). A Windows executable runs through wine in `wine_prefix`
// (else the prefix that holds it) by `windows_program` (else its own path).
struct ProcessSpec {
  std::string program;
  std::vector<std::string> args;
  bool window = false;
  std::string wine_prefix = {};
  std::string windows_program = {};
};

struct ProcessRun {
  int exit_code = -1;
  std::string output;
};

// A running process and the path of its program: the executable, or for a
// Windows program run by wine the file its Windows path names in the
// process's prefix (the Windows path itself when it names none).
struct ProcessEntry {
  int pid = 0;
  std::string path;
};

// The failure of starting a Windows executable when wine is not on the PATH.
inline constexpr int wine_missing = -2;

// The failure of starting a Windows executable with a path or argument that has letters outside
// ASCII when the locale does not read UTF-8 and no UTF-8 locale is installed.
inline constexpr int no_utf8_locale = -3;

// The system's text for an errno value (and ours for wine_missing and no_utf8_locale).
std::string os_error_text(int err);

// The environment a program is started with, from `base`: for a Windows program WINEPREFIX names
// its prefix, and a path or argument with letters outside ASCII is read in C.UTF-8 when the
// locale's character set is not UTF-8. Returns 0 or no_utf8_locale.
int environment_for(const ProcessSpec& spec, char** base, std::vector<std::string>& out);

// Starts the program without waiting for it and reaps it when it ends, so an
// ended child never looks alive. It runs in a session of its own, so that it
// outlives this program however this program ends (killed, its console closed,
// Ctrl+C). A Windows executable is started through wine, with WINEPREFIX set
// to the prefix that holds it (wine_missing without wine on the PATH).
// Returns 0 or an errno value.
int start_process(const ProcessSpec& spec, int& pid);

// Runs the program to its end; collects its standard output when `capture` is
// set. Returns 0 or an errno value (the program could not be started).
int run_process(const ProcessSpec& spec, bool capture, ProcessRun& run);

// Every running process whose program path can be read. Returns 0 or the
// errno value of reading the process table.
int list_processes(std::vector<ProcessEntry>& out);

// Ends the process at once (SIGKILL), that process alone: what it started
// lives on (a Wine prefix's own services among them). Returns 0 or an errno
// value.
int end_process(int pid);

// The kernel's start time of a process (field 22 of /proc/PID/stat), which
// tells a process from a later one that got the same pid; none when it is gone.
std::optional<unsigned long long> process_start_ticks(int pid);

// Whether a process with this id runs (an ended, unreaped one does not).
bool process_running(int pid);

// The program's path from the PATH folders.
std::optional<std::string> find_program(std::string_view name);

// Whether the file begins with the "MZ" header of a Windows executable.
bool is_windows_executable(const std::string& path);

// Whether the program is started through wine (a Windows executable, wine on the PATH).
bool runs_under_wine(const std::string& program);

// The prefix a Windows program of this spec runs in.
std::string wine_prefix_for(const ProcessSpec& spec);

// A path argument as the program sees it: for a program started through wine,
// the Windows path under which its prefix reaches the file; none when no drive
// of the prefix reaches it.
std::optional<std::string> path_argument_for(const ProcessSpec& spec, const std::string& path);

// A file under /proc, read whole; empty when it cannot be read (for example
// because its process has just ended).
std::string read_proc_file(const std::string& path);

}  // namespace lrv::platform
