#include "symbols_export_run.h"

#include <filesystem>
#include <fstream>

#include "script_start.h"
#include "text_lines.h"

namespace lrv::fake {

namespace {

constexpr const char* script = "LrvExportSymbols";

// The symbols of the "symbols_list" file, in its order.
void add_symbols(mql5::Terminal& t, const std::string& list) {
  for (const std::string& line : text_lines(list)) {
    size_t first = line.find(';'), second = line.find(';', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    mql5::ModelSymbol& s = t.add_broker_symbol(line.substr(0, first));
    s.path = line.substr(first + 1, second - first - 1);
    s.selected = line.substr(second + 1) == "1";
  }
}

}  // namespace

bool run_symbols_export(const FakeSettings& settings, const std::string& config_path) {
  if (!config_runs_script(config_path, script)) return false;
  if (!script_compiled(settings, script)) return true;
  auto common = fake_common_dir();
  if (!common) return true;
  mql5::Terminal t = model_terminal(settings, *common);
  std::string list = settings.text("symbols_list", "");
  if (!list.empty()) add_symbols(t, read_bytes(list));
  t.login_ms = settings.number("symbols_login_ms", 0);
  t.symbols_ready_ms = settings.number("symbols_delay_ms", 0);
  std::filesystem::path blocker = *common / "lrv_symbols.tmp";
  bool blocked = settings.text("symbols_open", "ok") == "fail";
  std::error_code ec;
  if (blocked) std::filesystem::create_directories(blocker, ec);
  mql5::run_script(t, mql5::scripts::export_symbols);
  if (blocked) std::filesystem::remove(blocker, ec);
  return true;
}

}  // namespace lrv::fake
