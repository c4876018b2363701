#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "terminal/discovery_records.h"

namespace lrv::discovery {

// The terminal data folders under MetaQuotes/Terminal of every roaming folder
// (terminal_roaming_folders) and, without APPDATA, the portable installs in
// each Wine prefix's program folders; a data folder whose install folder is
// portable is that install folder. "mt5" first, installed before not
// installed within each group, else in the order found. The common folder is
// that of the first terminal's prefix.
DiscoveryResult discover_mt5();

// The last normal component of a Windows (or POSIX) folder path; none for a
// drive or root alone, or a path that ends in "..".
std::optional<std::string> broker_hint_of(std::string_view install_dir);

// The terminal that discovery finds now whose executable is this file; none
// when the path is not the executable of a discovered terminal.
std::optional<TerminalInstance> discovered_terminal(const std::string& terminal_exe);

// The failure of a command that would start (or compile beside) a terminalExe
// that discovered_terminal does not know.
inline constexpr std::string_view not_a_found_terminal =
    "terminalExe is not the executable of a MetaTrader terminal found on this computer";

}  // namespace lrv::discovery
