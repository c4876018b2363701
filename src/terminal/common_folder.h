#pragma once

#include <optional>
#include <string>

#include "lib/result.h"

namespace lrv {

// The terminals' common folder: $APPDATA/MetaQuotes/Terminal/Common/Files
// when APPDATA is set (valid UTF-8), else the first such folder among the Wine
// prefixes' roaming folders (terminal_roaming_folders); only when it exists.
// Never created here.
std::optional<std::string> common_files_dir();

// The common folder of a terminal, when it exists: the one in the Wine prefix
// that runs it (the prefix that holds its data folder, else its executable),
// seen as that prefix's program sees APPDATA; with APPDATA set,
// common_files_dir(). A terminal outside every prefix gets the only common
// folder there is.
std::optional<std::string> common_files_dir_of(const std::string& terminal_exe,
                                               const std::string& data_dir = {});

// The same folder for a terminal about to start; in a Wine prefix it is
// created when missing (wine makes the user's roaming folder of a copied
// prefix only when it starts a program there), and a folder that cannot be
// made fails with the system's text. None when there is none.
Result<std::optional<std::string>> make_common_files_dir_of(const std::string& terminal_exe,
                                                            const std::string& data_dir);

// The common folder of the terminal the page chose; without a choice, the only
// common folder there is. Fails, naming the prefixes it could belong to, when
// several prefixes have one; none when there is none.
Result<std::optional<std::string>> chosen_common_dir(const std::optional<std::string>& terminal_exe);

// The failure of a command given no terminal while several prefixes have a
// common folder (chosen_common_dir's text); none otherwise.
std::optional<std::string> unchosen_terminal_error(const std::optional<std::string>& terminal_exe);

// The "LRV" subfolder of chosen_common_dir, through which the core and its
// scripts exchange files; not created here.
Result<std::optional<std::string>> chosen_lrv_dir(const std::optional<std::string>& terminal_exe);

}  // namespace lrv
