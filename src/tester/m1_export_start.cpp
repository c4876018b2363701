#include "tester/m1_export_start.h"

#include <system_error>

#include "duka/symbol_check.h"
#include "history/export_script.h"
#include "history/m1_csv.h"
#include "history/m1_export.h"
#include "lib/text_files.h"
#include "lib/unix_time.h"
#include "platform/io_error.h"
#include "terminal/common_folder.h"
#include "terminal/exchange_runs.h"
#include "terminal/mql5_compile.h"
#include "terminal/terminal_discovery.h"
#include "terminal/terminal_holder.h"
#include "terminal/terminal_processes.h"
#include "terminal/terminal_start.h"

namespace lrv::tester {

namespace {

// Symbols name files and are joined into the request line; login and server become ini lines.
std::optional<std::string> check_export_values(const std::vector<std::string>& symbols,
                                               std::string_view login, std::string_view server) {
  for (const std::string& symbol : symbols) {
    if (auto bad = duka::check_feed_symbol(symbol)) return bad;
    if (symbol.find_first_of(";,") != std::string::npos) {
      return "invalid symbol: contains \"" + std::string(1, symbol[symbol.find_first_of(";,")]) + "\"";
    }
  }
  auto line_safe = [](std::string_view v) {
    return v.find_first_of(std::string_view("\r\n\0", 3)) == v.npos;
  };
  if (!line_safe(login)) return std::string("invalid login: contains a line break or NUL");
  if (!line_safe(server)) return std::string("invalid server: contains a line break or NUL");
  return std::nullopt;
}

}  // namespace

Result<history::ScriptLaunch> start_m1_export(const std::string& terminal_exe, const std::string& data_dir,
                                              const std::vector<std::string>& symbols, int64_t from_unix,
                                              int64_t to_unix, const std::string& login,
                                              const std::string& server) {
  if (symbols.empty()) return Error{"no symbols requested"};
  if (auto bad = check_export_values(symbols, login, server)) return Error{*bad};
  auto terminal = discovery::discovered_terminal(terminal_exe);
  if (!terminal) return Error{std::string(discovery::not_a_found_terminal)};
  const std::string& exe = *terminal->terminal_exe;
  // A terminal running this program's test is that test's; the user's terminal, or one running
  // another script run, is never closed for an export either.
  auto holder = terminal_holder(exe);
  if (auto refused = start_refusal(holder, terminal_running_refusal)) return Error{*refused};
  if (holder.kind == TerminalHolder::Kind::script && !holder.run_over)
    return Error{std::string(terminal_running_refusal)};
  auto made = make_common_files_dir_of(exe, data_dir);
  if (!made.ok()) return Error{made.error()};
  if (!made.value()) return Error{"Common\\Files not found"};
  const std::string& common = *made.value();
  std::filesystem::path lrv = std::filesystem::path(common) / "LRV";
  std::error_code ec;
  std::filesystem::create_directories(lrv, ec);
  if (ec) return Error{platform::io_error_text(ec)};

  // The folder is claimed once the export is accepted, so that no start takes the terminal while
  // the script compiles.
  uint64_t now = now_unix_ms();
  history::ScriptLaunch launch;
  launch.started_at_ms = now < 2000 ? 0 : now - 2000;
  RunEnd end{std::string("LRV/") + history::m1_done_name, false};
  auto claimed = claim_common_dir(common, exe, end, launch.started_at_ms);
  if (!claimed.ok()) return Error{claimed.error()};
  launch.started_at_ms = claimed.value();
  auto failed = [&](const std::string& text) -> Result<history::ScriptLaunch> {
    run_started(common, 0);
    return Error{text};
  };

  std::filesystem::path script_dir = std::filesystem::path(data_dir) / "MQL5" / "Scripts" / "LRV";
  std::filesystem::create_directories(script_dir, ec);
  if (ec) return failed(platform::io_error_text(ec));
  std::filesystem::path script = script_dir / "LrvExportHistory.mq5";
  std::string source = "\xEF\xBB\xBF";
  source += history::export_script_text();
  auto written = replace_file(script.string(), source);
  if (!written.ok()) return failed(written.error());
  std::filesystem::path compiled = script_dir / "LrvExportHistory.ex5";
  auto built = compile_mql5(exe, data_dir, script.string(), compiled.string());
  if (!built.ok()) return failed(built.error());

  // Until its done file comes, the files of this export cover no range.
  if (auto marked = history::mark_m1_export(lrv.string(), symbols, launch.started_at_ms); !marked.ok())
    return failed(marked.error());
  for (const std::string& symbol : symbols) std::filesystem::remove(lrv / history::m1_csv_name(symbol), ec);
  written = replace_file((lrv / "lrv_m1_req.txt").string(),
                         history::m1_export_request(symbols, from_unix, to_unix, launch.started_at_ms));
  if (!written.ok()) return failed(written.error());

  // Asked again now: the trader may have opened the terminal while the script compiled.
  if (auto refused = terminal_start_refusal(exe, terminal_running_refusal)) return failed(*refused);
  auto started = start_terminal_on(exe, data_dir, "lrv_m1.ini",
                                   history::m1_export_config(symbols.front(), login, server));
  if (!started.ok()) return failed(started.error());
  run_started(common, started.value().pid);
  launch.pid = static_cast<uint32_t>(started.value().pid);
  return launch;
}

}  // namespace lrv::tester
