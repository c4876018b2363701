#pragma once

#include <string>

#include "lib/result.h"
#include "platform/process.h"

namespace lrv {

// A terminal or its compiler as it is started. A Windows program runs in the
// Wine prefix of its data folder (a main-mode data folder lies in the users
// folder of the prefix that runs it), else in the prefix that holds the
// program, and by the Windows path under which that prefix shows it (a
// terminal keys its data folder on that path). Fails when no drive of the
// prefix reaches the program. A native program is started as it is.
Result<platform::ProcessSpec> program_spec(const std::string& program, const std::string& data_dir,
                                           bool window);

// The folder for the files a program reads at its start: for a program under
// wine "lorvane-studio-<uid>" at the root of its prefix's C: drive (a path
// without spaces that the prefix reaches, created private to us); else our
// private temporary folder.
Result<std::string> start_files_dir(const platform::ProcessSpec& spec);

// A path argument as the program sees it; fails when no drive of its prefix
// reaches the file.
Result<std::string> path_argument(const platform::ProcessSpec& spec, const std::string& path);

struct StartedTerminal {
  int pid = 0;
  std::string config_path;
};

// A name of one start's own for a file named `name` ("lrv_tester.ini" gives
// "lrv_tester_<16 hex digits>.ini"), so that two starts through one prefix's
// start folder never share a file.
std::string start_file_name(const std::string& name);

// Starts a terminal with its window on a start-up configuration: writes
// `config_text` as UTF-16LE into start_files_dir under start_file_name of
// `config_name` (removing that name's files of starts over a day old) and starts
// the program on "/config:" and that file, followed by "/portable" when its
// data folder is its install folder (a portable terminal keeps its data there
// only when told so at each start).
Result<StartedTerminal> start_terminal_on(const std::string& terminal_exe, const std::string& data_dir,
                                          const std::string& config_name, const std::string& config_text);

}  // namespace lrv
