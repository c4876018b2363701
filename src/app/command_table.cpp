// The commands the page can call. To add one: include the header of its body
// and add one line below, the name, its lane, then command<body>(...) with one
// arg<kind>("key") per argument in the order they are read, for example
//   {"duka_remove_job", {in_turn, command<duka::duka_remove_job>(arg<std::uint64_t>("id"))}},
// Kinds: std::string, std::optional<std::string>, std::uint32_t, std::int32_t,
// std::uint64_t, std::int64_t, std::optional<std::int64_t>, double, bool, std::optional<bool>,
// std::vector<std::string>, std::vector<EaParamIn>, std::vector<TradeIn>,
// std::vector<std::vector<TradeIn>>, std::vector<HistoryRange>. The body
// answers a value (a record gives a to_answer overload, see answer_json.h) or,
// when it can fail, a Result of it.
// Lanes (host/call_queue.h): at_once for a body that only sets a flag, so it
// gets through while anything runs; long_work for a body that can run for
// seconds (it walks the cache, reconstructs, compiles or starts a terminal, or reads and decodes a
// file the page names, of any size up to the cap); network for a body that only waits on a remote
// server, on a worker of the network pool; in_turn for every other, on the
// command thread.
#include "app/command_table.h"

#include "app/cancel_commands.h"
#include "app/path_commands.h"
#include "app/script_run_commands.h"
#include "duka/commands/duka_commands.h"
#include "duka/commands/maintenance_commands.h"
#include "history/cached_ticks.h"
#include "history/component_series.h"
#include "history/m1_cache_find.h"
#include "history/m1_export.h"
#include "history/m1_prepare.h"
#include "history/recon_m1.h"
#include "history/recon_ticks.h"
#include "symbols/broker_dump.h"
#include "symbols/known_symbol.h"
#include "symbols/symbols_export.h"
#include "symbols/symbols_read.h"
#include "terminal/accounts.h"
#include "terminal/experts.h"
#include "terminal/terminal_discovery.h"
#include "terminal/terminal_processes.h"
#include "tester/backtest_run.h"
#include "tester/backtest_status.h"
#include "tester/history_import.h"
#include "tester/import_status.h"
#include "tester/m1_export_start.h"
#include "tester/presets.h"
#include "tester/tester_inputs.h"

namespace lrv {

namespace {

constexpr host::Lane at_once = host::Lane::at_once;
constexpr host::Lane in_turn = host::Lane::command;
constexpr host::Lane long_work = host::Lane::long_work;
constexpr host::Lane network = host::Lane::network;

}  // namespace

const std::unordered_map<std::string_view, CommandEntry>& command_table() {
  static const std::unordered_map<std::string_view, CommandEntry> table = {
      {"duka_cancel", {at_once, command<duka_cancel>()}},
      {"duka_cancel_all", {at_once, command<duka_cancel_all>()}},
      {"duka_enqueue",
       {in_turn, command<duka::duka_enqueue>(arg<std::string>("symbol"), arg<double>("point"),
                                             arg<std::int64_t>("fromUnix"), arg<std::int64_t>("toUnix"),
                                             arg<std::string>("destDir"), arg<std::uint32_t>("threads"),
                                             arg<std::string>("kind"), arg<std::optional<bool>>("crypto"),
                                             arg<std::optional<bool>>("stock"))}},
      {"duka_progress", {in_turn, command<duka::duka_progress>()}},
      {"duka_remove_job", {in_turn, command<duka::duka_remove_job>(arg<std::uint64_t>("id"))}},
      {"duka_resume_job",
       {in_turn, command<duka::duka_resume_job>(arg<std::uint64_t>("id"), arg<std::string>("destDir"))}},
      {"duka_reorder",
       {in_turn, command<duka::duka_reorder>(arg<std::uint64_t>("id"), arg<std::uint64_t>("toIndex"))}},
      {"duka_clear_finished", {in_turn, command<duka::duka_clear_finished>()}},
      {"duka_first_quote",
       {network,
        command<duka::duka_first_quote>(arg<std::string>("symbol"), arg<std::optional<std::string>>("kind"),
                                        arg<std::optional<bool>>("crypto"), arg<std::optional<bool>>("stock"),
                                        received())}},
      {"duka_first_quote_cancel", {at_once, command<duka::duka_first_quote_cancel>()}},
      {"duka_default_dir", {in_turn, command<duka::duka_default_dir>()}},
      {"duka_coverage",
       {long_work, command<duka::duka_coverage>(arg<std::string>("symbol"), arg<std::string>("destDir"),
                                                arg<std::string>("kind"))}},
      {"duka_scan_dir", {long_work, command<duka::duka_scan_dir>(arg<std::string>("destDir"))}},
      {"duka_total_size", {long_work, command<duka::duka_total_size>(arg<std::string>("destDir"))}},
      {"cancel_recon", {at_once, command<cancel_recon>()}},
      {"terminal_running", {in_turn, command<terminal_running>(arg<std::string>("terminalExe"))}},
      {"terminal_holder", {in_turn, command<terminal_holder_answer>(arg<std::string>("terminalExe"))}},
      {"close_terminal",
       {in_turn, command<close_terminal_command>(arg<std::string>("terminalExe"),
                                                 arg<std::optional<std::int64_t>>("pid"))}},
      {"read_report_file",
       {long_work, command<guarded::read_report_file_or_part>(arg<std::string>("path"),
                                                              arg<std::optional<std::int64_t>>("offset"),
                                                              arg<std::optional<std::int64_t>>("length"))}},
      {"discover_mt5", {in_turn, command<discovery::discover_mt5>()}},
      {"list_experts", {in_turn, command<discovery::list_experts>(arg<std::string>("dataDir"))}},
      {"list_accounts", {in_turn, command<discovery::list_accounts>(arg<std::string>("dataDir"))}},
      {"run_backtest",
       {long_work,
        command<tester::run_backtest>(
            arg<std::string>("terminalExe"), arg<std::string>("dataDir"), arg<std::string>("expert"),
            arg<std::string>("symbol"), arg<std::string>("period"), arg<std::uint32_t>("model"),
            arg<std::uint32_t>("deposit"), arg<std::uint32_t>("leverage"), arg<std::int32_t>("executionMode"),
            arg<std::string>("fromDate"), arg<std::string>("toDate"), arg<std::string>("login"),
            arg<std::string>("server"), arg<std::vector<EaParamIn>>("params"))}},
      {"backtest_status",
       {in_turn, command<tester::backtest_status>(arg<std::uint32_t>("pid"), arg<std::string>("dataDir"),
                                                  arg<std::uint64_t>("startedAtMs"))}},
      {"kill_backtest", {in_turn, command<tester::kill_backtest>(arg<std::uint32_t>("pid"))}},
      {"recorded_backtest", {in_turn, command<tester::recorded_backtest>(arg<std::string>("dataDir"))}},
      {"forget_backtest",
       {in_turn, command<tester::forget_backtest>(arg<std::uint32_t>("pid"), arg<std::string>("dataDir"))}},
      {"read_ea_inputs",
       {in_turn,
        command<tester::read_ea_inputs>(arg<std::string>("dataDir"), arg<std::string>("expertName"))}},
      {"write_tester_cache_set",
       {in_turn,
        command<tester::write_tester_cache_set>(arg<std::string>("dataDir"), arg<std::string>("expertName"),
                                                arg<std::vector<EaParamIn>>("params"))}},
      {"list_presets", {in_turn, command<tester::list_presets>(arg<std::string>("dataDir"))}},
      {"read_preset",
       {in_turn, command<tester::read_preset>(arg<std::string>("dataDir"), arg<std::string>("name"))}},
      {"save_preset",
       {in_turn, command<tester::save_preset>(arg<std::string>("dataDir"), arg<std::string>("name"),
                                              arg<std::vector<EaParamIn>>("params"))}},
      {"read_set_path", {long_work, command<guarded::read_set_path>(arg<std::string>("path"))}},
      {"save_set_path",
       {in_turn,
        command<guarded::save_set_path>(arg<std::string>("path"), arg<std::vector<EaParamIn>>("params"))}},
      {"duka_check_dir",
       {long_work, command<duka::duka_check_dir>(arg<std::string>("destDir"),
                                                 arg<std::optional<std::string>>("onlyFeed"))}},
      {"duka_clear",
       {long_work, command<duka::duka_clear>(arg<std::string>("symbol"), arg<std::string>("destDir"),
                                             arg<std::optional<std::int64_t>>("fromUnix"),
                                             arg<std::optional<std::int64_t>>("toUnix"),
                                             arg<std::optional<std::string>>("kind"))}},
      {"duka_clear_all", {long_work, command<duka::duka_clear_all>(arg<std::string>("destDir"))}},
      {"duka_export_csv",
       {long_work,
        command<guarded::duka_export_csv>(
            arg<std::string>("symbol"), arg<std::string>("destDir"), arg<std::string>("outFile"),
            arg<std::int64_t>("fromUnix"), arg<std::int64_t>("toUnix"), arg<std::uint32_t>("digits"),
            arg<std::string>("kind"), arg<std::int32_t>("gmtOffset"), arg<std::string>("dst"))}},
      {"duka_recon_available",
       {in_turn, command<history::duka_recon_available>(arg<std::string>("destDir"),
                                                        arg<std::vector<HistoryRange>>("ranges"),
                                                        arg<std::string>("kind"))}},
      {"reconstruct_equity",
       {long_work, command<history::reconstruct_equity>(
                       arg<double>("deposit"), arg<std::vector<TradeIn>>("trades"),
                       arg<std::optional<std::string>>("destDir"),
                       arg<std::optional<std::vector<std::string>>>("everyDay"),
                       arg<std::optional<std::vector<std::int64_t>>>("members"),
                       arg<std::optional<std::int32_t>>("gmtOffset"), arg<std::optional<std::string>>("dst"),
                       arg<std::optional<std::string>>("terminalExe"))}},
      {"duka_reconstruct_ticks",
       {long_work,
        command<history::duka_reconstruct_ticks>(
            arg<double>("deposit"), arg<std::string>("destDir"), arg<std::vector<TradeIn>>("trades"),
            arg<std::optional<std::vector<std::string>>>("everyDay"),
            arg<std::optional<std::vector<std::int64_t>>>("members"),
            arg<std::optional<std::int32_t>>("gmtOffset"), arg<std::optional<std::string>>("dst"))}},
      {"reconstruct_components",
       {long_work,
        command<history::reconstruct_components>(
            arg<std::vector<std::vector<TradeIn>>>("components"), arg<std::optional<std::string>>("destDir"),
            arg<std::optional<std::string>>("terminalExe"), arg<std::optional<std::int32_t>>("gmtOffset"),
            arg<std::optional<std::string>>("dst"))}},
      {"duka_reconstruct_components_ticks",
       {long_work,
        command<history::duka_reconstruct_components_ticks>(
            arg<std::string>("destDir"), arg<std::vector<std::vector<TradeIn>>>("components"),
            arg<std::optional<std::int32_t>>("gmtOffset"), arg<std::optional<std::string>>("dst"))}},
      {"start_m1_export",
       {long_work, command<tester::start_m1_export>(
                       arg<std::string>("terminalExe"), arg<std::string>("dataDir"),
                       arg<std::vector<std::string>>("symbols"), arg<std::int64_t>("fromUnix"),
                       arg<std::int64_t>("toUnix"), arg<std::string>("login"), arg<std::string>("server"))}},
      {"m1_export_status",
       {in_turn, command<history::m1_export_status_answer>(arg<std::uint64_t>("minMtimeMs"),
                                                           arg<std::optional<std::string>>("terminalExe"))}},
      {"m1_cache_find",
       {in_turn, command<history::m1_cache_find_answer>(
                     arg<std::vector<std::string>>("symbols"), arg<std::int64_t>("fromMs"),
                     arg<std::int64_t>("toMs"), arg<std::optional<std::string>>("terminalExe"),
                     arg<std::optional<bool>>("crypto"), arg<std::optional<bool>>("stock"))}},
      {"duka_prepare_m1_cache",
       {long_work, command<history::duka_prepare_m1_cache>(arg<std::string>("destDir"),
                                                           arg<std::vector<HistoryRange>>("ranges"))}},
      {"start_symbols_export",
       {long_work, command<symbols::start_symbols_export>(
                       arg<std::string>("terminalExe"), arg<std::string>("dataDir"),
                       arg<std::optional<std::string>>("login"), arg<std::optional<std::string>>("server"),
                       arg<std::optional<std::string>>("manualSymbol"))}},
      {"read_symbols_export",
       {in_turn, command<symbols::symbols_export_answer>(arg<std::uint64_t>("minMtimeMs"),
                                                         arg<std::optional<std::string>>("expectLogin"),
                                                         arg<std::optional<std::string>>("terminalExe"))}},
      {"has_known_symbol",
       {in_turn, command<symbols::has_known_symbol>(arg<std::string>("server"),
                                                    arg<std::optional<std::string>>("terminalExe"))}},
      {"clear_symbols_cache",
       {in_turn, command<symbols::clear_symbols_answer>(arg<std::optional<std::string>>("terminalExe"))}},
      {"debug_broker_symbols",
       {in_turn,
        command<symbols::debug_broker_symbols>(arg<std::string>("dataDir"), arg<std::string>("server"))}},
      {"mt5_import_history",
       {long_work,
        command<tester::mt5_import_history>(
            arg<std::string>("terminalExe"), arg<std::string>("dataDir"),
            arg<std::string>("destDir"), arg<std::string>("dukaSymbol"), arg<std::string>("symbolName"),
            arg<std::string>("group"), arg<std::string>("reference"), arg<std::uint32_t>("digits"),
            arg<std::string>("kind"), arg<std::int64_t>("fromUnix"), arg<std::int64_t>("toUnix"),
            arg<std::int32_t>("gmtOffset"), arg<std::string>("dst"), arg<bool>("force"),
            arg<std::optional<std::string>>("login"), arg<std::optional<std::string>>("server"))}},
      {"mt5_import_stage",
       {in_turn, command<tester::import_stage_answer>(arg<std::optional<std::string>>("terminalExe"))}},
      {"mt5_import_status",
       {in_turn, command<tester::import_status_answer>(arg<std::uint64_t>("minMtimeMs"),
                                                       arg<std::optional<std::string>>("terminalExe"))}},
  };
  return table;
}

}  // namespace lrv
