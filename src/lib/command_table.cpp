// The commands the page can call. To add one: include the header of its body
// and add one line below, the name, then command<body>(...) with one
// arg<kind>("key") per argument in the order they are read, for example
//   {"duka_remove_job", command<duka::duka_remove_job>(arg<std::uint64_t>("id"))},
// Kinds: std::string, std::optional<std::string>, std::uint32_t, std::int32_t,
// std::uint64_t, std::int64_t, std::optional<std::int64_t>, double, bool,
// std::vector<std::string>, std::vector<EaParamIn>, std::vector<TradeIn>,
// std::vector<std::vector<TradeIn>>, std::vector<HistoryRange>. The body
// answers a value (a record gives a to_answer overload, see answer_json.h) or,
// when it can fail, a Result of it.
#include "lib/command_table.h"

#include "lib/cancel_commands.h"
#include "lib/report_file.h"
#include "lib/terminal_processes.h"

namespace lrv {

const std::unordered_map<std::string_view, CommandRunner>& command_table() {
  static const std::unordered_map<std::string_view, CommandRunner> table = {
      {"duka_cancel", command<duka_cancel>()},
      {"duka_cancel_all", command<duka_cancel_all>()},
      {"cancel_recon", command<cancel_recon>()},
      {"terminal_running", command<terminal_running>(arg<std::string>("terminalExe"))},
      {"close_terminal", command<close_terminal>(arg<std::string>("terminalExe"))},
      {"read_report_file", command<read_report_file>(arg<std::string>("path"))},
  };
  return table;
}

}  // namespace lrv
