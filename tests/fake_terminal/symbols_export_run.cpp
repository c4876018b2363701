#include "symbols_export_run.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "code_page.h"
#include "script_start.h"

namespace lrv::fake {

namespace {

// Waits, as the script does, until the simulated log-in ("symbols_login_ms"
// after the start; never when negative) or until "symbols_login_wait_ms" pass.
bool wait_for_login(const FakeSettings& settings) {
  long login_at = settings.number("symbols_login_ms", 0);
  long wait = settings.number("symbols_login_wait_ms", 60000);
  if (login_at < 0 || login_at > wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    return false;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(login_at));
  return true;
}

}  // namespace

bool run_symbols_export(const FakeSettings& settings, const std::string& config_path) {
  if (!config_runs_script(config_path, "LrvExportSymbols")) return false;
  if (!script_compiled(settings, "LrvExportSymbols")) return true;
  auto common = fake_common_dir();
  if (!common) return true;
  bool logged_in = wait_for_login(settings);
  if (settings.text("symbols_open", "ok") == "fail") return true;
  CodePage page = script_code_page(settings, "LrvExportSymbols");
  std::filesystem::path temp = *common / "lrv_symbols.tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    std::string login = logged_in ? settings.text("symbols_login", "1234567") : "0";
    out << write_in_code_page("server=" + settings.text("symbols_server", "FakeBroker-Demo") + "\n", page);
    out << "login=" << login << "\n";
    out.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(settings.number("symbols_delay_ms", 0)));
    std::string list = settings.text("symbols_list", "");
    if (!list.empty()) out << write_in_code_page(read_bytes(list), page);
  }
  std::error_code ec;
  std::filesystem::rename(temp, *common / "lrv_symbols.csv", ec);
  return true;
}

}  // namespace lrv::fake
