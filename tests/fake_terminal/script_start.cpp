#include "script_start.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace lrv::fake {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool config_runs_script(const std::string& config_path, const std::string& name) {
  if (config_path.empty()) return false;
  std::string bytes = read_bytes(config_path);
  std::string ascii;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) ascii += bytes[i];
  return ascii.find("\r\nScript=LRV\\" + name + "\r\n") != std::string::npos;
}

bool script_compiled(const FakeSettings& settings, const std::string& name) {
  std::string data_dir = settings.text("data_dir", "");
  if (data_dir.empty()) return true;
  std::string build = read_bytes(fs::path(data_dir) / "MQL5" / "Scripts" / "LRV" / (name + ".ex5"));
  return build.find("\nruns=" + name + "\n") != std::string::npos;
}

std::optional<fs::path> fake_common_dir() {
  const char* appdata = std::getenv("APPDATA");
  if (!appdata) return std::nullopt;
  return fs::path(appdata) / "MetaQuotes" / "Terminal" / "Common" / "Files";
}

mql5::Terminal model_terminal(const FakeSettings& settings, const fs::path& common) {
  mql5::Terminal t;
  t.common_dir = common;
  std::string data_dir = settings.text("data_dir", "");
  t.sandbox_dir = fs::path(data_dir.empty() ? program_dir() : data_dir) / "MQL5" / "Files";
  t.server = settings.text("symbols_server", "FakeBroker-Demo");
  t.login = std::atoll(settings.text("symbols_login", "1234567").c_str());
  t.server_time =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  if (settings.number("real_sleep", 0) != 0) {
    t.on_sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  }
  return t;
}

}  // namespace lrv::fake
