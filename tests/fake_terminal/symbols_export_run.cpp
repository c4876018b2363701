#include "symbols_export_run.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "code_page.h"
#include "script_start.h"

namespace lrv::fake {

namespace {

constexpr const char* script = "LrvExportSymbols";

// Whether the account is known when the script writes its header. The log-in comes
// "symbols_login_ms" after the start (never when negative). A script that waits for it waits
// until then or until "symbols_login_wait_ms" pass; one that does not sees only a log-in at 0.
bool logged_in(const FakeSettings& settings) {
  long login_at = settings.number("symbols_login_ms", 0);
  if (script_note(settings, script, "login_wait", 1) == 0) return login_at == 0;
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
  if (!config_runs_script(config_path, script)) return false;
  if (!script_compiled(settings, script)) return true;
  auto common = fake_common_dir();
  if (!common) return true;
  bool account = logged_in(settings);
  if (settings.text("symbols_open", "ok") == "fail") return true;
  CodePage page = script_code_page(settings, script);
  std::filesystem::path temp = *common / "lrv_symbols.tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    std::string header = "server=" + settings.text("symbols_server", "FakeBroker-Demo") + "\n";
    if (account) {
      header += "login=" + settings.text("symbols_login", "1234567") + "\n";
    } else {
      header += script_note(settings, script, "no_login_line", 1) != 0 ? "error=no login\n" : "login=0\n";
    }
    out << write_text_file(header, page);
    out.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(settings.number("symbols_delay_ms", 0)));
    std::string list = settings.text("symbols_list", "");
    if (!list.empty()) out << write_text_file(read_bytes(list), page);
  }
  std::error_code ec;
  std::filesystem::rename(temp, *common / "lrv_symbols.csv", ec);
  return true;
}

}  // namespace lrv::fake
