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

#include "history/cached_ticks.h"
#include "history/component_series.h"
#include "history/m1_cache_find.h"
#include "history/m1_export.h"
#include "history/m1_prepare.h"
#include "history/recon_m1.h"
#include "history/recon_ticks.h"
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
      {"duka_recon_available",
       command<history::duka_recon_available>(arg<std::string>("destDir"), arg<std::vector<HistoryRange>>("ranges"),
                                              arg<std::string>("kind"))},
      {"reconstruct_equity",
       command<history::reconstruct_equity>(arg<double>("deposit"), arg<std::vector<TradeIn>>("trades"))},
      {"duka_reconstruct_ticks",
       command<history::duka_reconstruct_ticks>(arg<double>("deposit"), arg<std::string>("destDir"),
                                                arg<std::vector<TradeIn>>("trades"))},
      {"reconstruct_components",
       command<history::reconstruct_components>(arg<std::vector<std::vector<TradeIn>>>("components"))},
      {"duka_reconstruct_components_ticks",
       command<history::duka_reconstruct_components_ticks>(arg<std::string>("destDir"),
                                                           arg<std::vector<std::vector<TradeIn>>>("components"))},
      {"start_m1_export",
       command<history::start_m1_export>(arg<std::string>("terminalExe"), arg<std::string>("dataDir"),
                                         arg<std::vector<std::string>>("symbols"), arg<std::int64_t>("fromUnix"),
                                         arg<std::int64_t>("toUnix"), arg<std::string>("login"),
                                         arg<std::string>("server"))},
      {"m1_export_status", command<history::m1_export_status>(arg<std::uint64_t>("minMtimeMs"))},
      {"m1_cache_find", command<history::m1_cache_find>(arg<std::vector<std::string>>("symbols"),
                                                        arg<std::int64_t>("fromMs"), arg<std::int64_t>("toMs"))},
      {"duka_prepare_m1_cache",
       command<history::duka_prepare_m1_cache>(arg<std::string>("destDir"), arg<std::vector<HistoryRange>>("ranges"))},
  };
  return table;
}

}  // namespace lrv
