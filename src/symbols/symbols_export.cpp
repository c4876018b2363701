#include "symbols/symbols_export.h"

#include <filesystem>
#include <system_error>

#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "lib/unix_time.h"
#include "platform/io_error.h"
#include "platform/private_temp.h"
#include "platform/process.h"
#include "symbols/broker_dump.h"
#include "symbols/export_symbols_script.h"
#include "symbols/known_symbol.h"
#include "symbols/terminal_symbol.h"
#include "terminal/common_folder.h"
#include "terminal/exchange_runs.h"
#include "terminal/mql5_compile.h"
#include "terminal/script_config.h"
#include "terminal/terminal_discovery.h"
#include "terminal/terminal_holder.h"
#include "terminal/terminal_processes.h"
#include "terminal/terminal_start.h"
#include "tester/line_safety.h"

namespace lrv::symbols {

namespace {

namespace fs = std::filesystem;

// Whether the script must be compiled; writes the source when it differs.
Result<bool> write_script(const fs::path& source, const fs::path& compiled) {
  std::string wanted = "\xEF\xBB\xBF";
  wanted += history::export_symbols_script_text();
  auto existing = read_regular_file(source.string(), wanted.size(), Links::refuse);
  if (!existing || *existing != wanted) {
    auto written = replace_file(source.string(), wanted);
    if (!written.ok()) return Error{written.error()};
    return true;
  }
  std::error_code ec;
  if (!fs::is_regular_file(compiled, ec)) return true;
  auto source_mtime = mtime_unix_ms(source.string());
  if (!source_mtime) return false;
  return mtime_unix_ms(compiled.string()).value_or(0) < *source_mtime;
}

void write_debug_file(const std::string& temp, const std::string& terminal_exe, const std::string& data_dir,
                      const fs::path& source, const fs::path& compiled, const std::string& server) {
  std::string text = "data_dir=" + data_dir + "\nterminal_exe=" + terminal_exe +
                     "\nscript_src=" + source.string() + "\nscript_ex5=" + compiled.string() + "\n\n" +
                     debug_broker_symbols(data_dir, server);
  replace_file(temp + "/lrv_symbols_debug.txt", text);
}

}  // namespace

std::string symbols_export_config(std::string_view chart_symbol, std::string_view login,
                                  std::string_view server) {
  return script_startup_config(chart_symbol, "H1", "LRV\\LrvExportSymbols", login, server);
}

std::string export_chart_symbol(std::string_view manual_symbol, std::string_view server,
                                const std::string& data_dir, const std::string& terminal_exe) {
  std::string manual = trim_white_space(manual_symbol);
  if (!manual.empty()) return manual;
  if (auto known = read_known_symbol(server, terminal_exe)) return *known;
  if (auto listed = terminal_list_symbol(data_dir, trim_white_space(server))) return *listed;
  return "EURUSD";
}

Result<ScriptLaunch> start_symbols_export(const std::string& terminal_exe, const std::string& data_dir,
                                          const std::optional<std::string>& login,
                                          const std::optional<std::string>& server,
                                          const std::optional<std::string>& manual_symbol) {
  std::string login_text = login.value_or("");
  std::string server_text = server.value_or("");
  std::string manual_text = manual_symbol.value_or("");
  for (auto [what, value] : {std::pair<const char*, const std::string*>{"login", &login_text},
                             {"server", &server_text},
                             {"manual symbol", &manual_text}}) {
    if (auto bad = tester::line_break_error(what, *value)) return Error{*bad};
  }
  auto terminal = discovery::discovered_terminal(terminal_exe);
  if (!terminal) return Error{std::string(discovery::not_a_found_terminal)};
  const std::string& exe = *terminal->terminal_exe;
  // A terminal is closed for no export: one that runs a test of ours, or the trader's, refuses it.
  if (auto refused = start_refusal(terminal_holder(exe), terminal_running_refusal)) return Error{*refused};
  auto common = make_common_files_dir_of(exe, data_dir);
  if (!common.ok()) return Error{common.error()};

  // The folder is claimed once the export is accepted, so that no start takes the terminal while
  // the script compiles.
  std::uint64_t now = now_unix_ms();
  ScriptLaunch launch;
  launch.started_at_ms = now < 2000 ? 0 : now - 2000;
  if (common.value()) {
    RunEnd end{symbols_done_name, true};
    auto claimed = claim_common_dir(*common.value(), exe, end, launch.started_at_ms);
    if (!claimed.ok()) return Error{claimed.error()};
    launch.started_at_ms = claimed.value();
  }
  auto failed = [&](const std::string& text) -> Result<ScriptLaunch> {
    if (common.value()) run_started(*common.value(), 0);
    return Error{text};
  };

  fs::path script_dir = fs::path(data_dir) / "MQL5" / "Scripts" / "LRV";
  std::error_code ec;
  fs::create_directories(script_dir, ec);
  if (ec) return failed(platform::io_error_text(ec));
  fs::path source = script_dir / "LrvExportSymbols.mq5";
  fs::path compiled = script_dir / "LrvExportSymbols.ex5";
  auto must_compile = write_script(source, compiled);
  if (!must_compile.ok()) return failed(must_compile.error());
  if (must_compile.value()) {
    // A stale compiled file must not pass for the new build.
    fs::remove(compiled, ec);
    auto built = compile_mql5(exe, data_dir, source.string(), compiled.string());
    if (!built.ok()) return failed(built.error());
  }

  std::string temp;
  if (int err = platform::private_temp_dir(temp)) return failed(platform::os_error_text(err));
  write_debug_file(temp, terminal_exe, data_dir, source, compiled, server_text);

  if (common.value()) {
    fs::remove(*common.value() + "/lrv_symbols.csv", ec);
    fs::remove(*common.value() + "/" + symbols_done_name, ec);
    auto named =
        replace_file(*common.value() + "/" + symbols_request_name, std::to_string(launch.started_at_ms));
    if (!named.ok()) return failed(named.error());
  }
  // Asked again now: the trader may have opened the terminal while the script compiled.
  if (auto refused = terminal_start_refusal(exe, terminal_running_refusal)) return failed(*refused);

  std::string chart_symbol = export_chart_symbol(manual_text, server_text, data_dir, exe);
  if (!trim_white_space(manual_text).empty()) write_known_symbol(server_text, manual_text, exe);

  auto started = start_terminal_on(exe, data_dir, "lrv_symbols.ini",
                                   symbols_export_config(chart_symbol, login_text, server_text));
  if (common.value()) run_started(*common.value(), started.ok() ? started.value().pid : 0);
  if (!started.ok()) return Error{started.error()};
  launch.pid = static_cast<std::uint32_t>(started.value().pid);
  return launch;
}

}  // namespace lrv::symbols
