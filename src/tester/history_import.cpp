#include "tester/history_import.h"

#include <filesystem>
#include <system_error>

#include "duka/cache/csv_lines.h"
#include "duka/symbol_check.h"
#include "lib/text_files.h"
#include "lib/unix_time.h"
#include "platform/io_error.h"
#include "platform/private_temp.h"
#include "platform/random_hex.h"
#include "terminal/common_folder.h"
#include "terminal/exchange_runs.h"
#include "terminal/mql5_compile.h"
#include "terminal/terminal_discovery.h"
#include "terminal/terminal_holder.h"
#include "terminal/terminal_processes.h"
#include "terminal/terminal_start.h"
#include "tester/broker_names.h"
#include "tester/custom_symbol_name.h"
#include "tester/import_csv.h"
#include "tester/import_files.h"
#include "tester/import_script.h"
#include "tester/line_safety.h"

namespace lrv::tester {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> refused_value(const std::string& symbol_name, const std::string& group,
                                         const std::string& reference,
                                         const std::optional<std::string>& login,
                                         const std::optional<std::string>& server) {
  const std::pair<const char*, std::string> values[] = {{"symbol name", symbol_name},
                                                        {"group", group},
                                                        {"reference", reference},
                                                        {"login", login.value_or("")},
                                                        {"server", server.value_or("")}};
  for (const auto& [what, value] : values) {
    if (auto bad = line_break_error(what, value)) return bad;
  }
  return std::nullopt;
}

// Moves the finished CSV into place; across file systems it is copied.
std::optional<std::string> move_into_place(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return std::nullopt;
  ec.clear();
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  std::error_code ignored;
  fs::remove(from, ignored);
  if (ec) return platform::io_error_text(ec);
  return std::nullopt;
}

}  // namespace

Result<history::ScriptLaunch> mt5_import_history(
    const std::string& terminal_exe, const std::string& data_dir, const std::string& dest_dir,
    const std::string& duka_symbol, const std::string& symbol_name, const std::string& group,
    const std::string& reference, std::uint32_t digits, const std::string& kind, std::int64_t from_unix,
    std::int64_t to_unix, std::int32_t gmt_offset, const std::string& dst, bool force,
    const std::optional<std::string>& login, const std::optional<std::string>& server) {
  if (digits > duka::max_csv_digits) {
    return Error{"digits must be between 0 and " + std::to_string(duka::max_csv_digits)};
  }
  if (auto bad = duka::check_feed_symbol(duka_symbol)) return Error{*bad};
  if (auto bad = refused_value(symbol_name, group, reference, login, server)) return Error{*bad};
  if (auto bad = custom_symbol_name_error(symbol_name, group)) return Error{*bad};
  auto terminal = discovery::discovered_terminal(terminal_exe);
  if (!terminal) return Error{std::string(discovery::not_a_found_terminal)};
  const std::string& exe = *terminal->terminal_exe;
  // A terminal is closed for no import: one that runs a test of ours, or the trader's, refuses it.
  if (auto refused = start_refusal(terminal_holder(exe), terminal_running_refusal)) return Error{*refused};
  auto made = make_common_files_dir_of(exe, data_dir);
  if (!made.ok()) return Error{made.error()};
  if (!made.value()) return Error{"common files dir not found"};
  if (listed_as_broker_symbol(symbol_name, exe, data_dir)) {
    return Error{"invalid symbol name \"" + symbol_name +
                 "\": the terminal lists it as a broker symbol; a custom symbol needs a name of its own"};
  }

  bool bars = is_bars_import(kind);
  std::string temp;
  if (int err = platform::private_temp_dir(temp)) return Error{platform::os_error_text(err)};
  fs::path staged = fs::path(temp) / ("lrv_import_" + platform::random_hex(8) + ".csv.part");
  ImportRange range{dest_dir, duka_symbol, bars, from_unix, to_unix, digits, gmt_offset, dst};
  auto lines = write_import_csv(range, staged);
  std::error_code ec;
  if (!lines.ok()) {
    fs::remove(staged, ec);
    return Error{lines.error()};
  }
  if (lines.value() == 0) {
    fs::remove(staged, ec);
    return Error{"no data in selected range"};
  }

  const std::string& common = *made.value();
  fs::path exchange = fs::path(common) / "LRV";
  fs::create_directories(exchange, ec);
  if (ec) {
    std::string cause = platform::io_error_text(ec);
    fs::remove(staged, ec);
    return Error{cause};
  }
  std::uint64_t now = now_unix_ms();
  std::uint64_t started_at = now < 2000 ? 0 : now - 2000;
  RunEnd end{std::string("LRV/") + import_done_name, true};
  auto claimed = claim_common_dir(common, exe, end, started_at);
  if (!claimed.ok()) {
    fs::remove(staged, ec);
    return Error{claimed.error()};
  }
  std::uint64_t run = claimed.value();
  auto failed = [&](const std::string& text) -> Result<history::ScriptLaunch> {
    run_started(common, 0);
    return Error{text};
  };
  std::string csv_name = import_csv_name(symbol_name);
  if (auto err = move_into_place(staged, exchange / csv_name)) return failed(*err);
  auto written =
      replace_file((exchange / "lrv_import_params.txt").string(),
                   import_params_text(run, symbol_name, group, reference, csv_name, bars, digits, force));
  if (!written.ok()) return failed(written.error());
  fs::remove(exchange / import_done_name, ec);
  fs::remove(exchange / "lrv_import_stage.txt", ec);

  fs::path script_dir = fs::path(data_dir) / "MQL5" / "Scripts" / "LRV";
  fs::create_directories(script_dir, ec);
  if (ec) return failed(platform::io_error_text(ec));
  fs::path source = script_dir / "LrvImportHistory.mq5";
  fs::path compiled = script_dir / "LrvImportHistory.ex5";
  std::string text = "\xEF\xBB\xBF";
  text += history::import_script_text();
  written = replace_file(source.string(), text);
  if (!written.ok()) return failed(written.error());
  fs::remove(compiled, ec);
  auto built = compile_mql5(exe, data_dir, source.string(), compiled.string());
  if (!built.ok()) return failed(built.error());

  // Asked again now: the trader may have opened the terminal while the CSV was written or the
  // script compiled.
  if (auto refused = terminal_start_refusal(exe, terminal_running_refusal)) return failed(*refused);
  auto started =
      start_terminal_on(exe, data_dir, "lrv_import.ini", import_config_text(reference, login, server));
  if (!started.ok()) return failed(started.error());
  run_started(common, started.value().pid);
  history::ScriptLaunch launch;
  launch.pid = static_cast<std::uint32_t>(started.value().pid);
  launch.started_at_ms = run;
  return launch;
}

}  // namespace lrv::tester
