#include "symbols_export_run.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "script_start.h"

namespace lrv::fake {

bool run_symbols_export(const FakeSettings& settings, const std::string& config_path) {
  if (!config_runs_script(config_path, "LrvExportSymbols")) return false;
  if (!script_compiled(settings, "LrvExportSymbols")) return true;
  auto common = fake_common_dir();
  if (!common || settings.text("symbols_open", "ok") == "fail") return true;
  std::filesystem::path temp = *common / "lrv_symbols.tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << "server=" << settings.text("symbols_server", "FakeBroker-Demo") << "\n";
    out << "login=" << settings.text("symbols_login", "1234567") << "\n";
    out.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(settings.number("symbols_delay_ms", 0)));
    std::string list = settings.text("symbols_list", "");
    if (!list.empty()) out << read_bytes(list);
  }
  std::error_code ec;
  std::filesystem::rename(temp, *common / "lrv_symbols.csv", ec);
  return true;
}

}  // namespace lrv::fake
