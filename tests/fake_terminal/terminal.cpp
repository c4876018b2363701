#include "terminal.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "import_run.h"
#include "m1_export_run.h"
#include "process_id.h"
#include "script_start.h"
#include "symbols_export_run.h"
#include "tester_run.h"

namespace lrv::fake {

namespace {

std::string config_path(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a.rfind("/config:", 0) == 0) return a.substr(8);
  }
  return {};
}

bool read_all(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

void record_run(const std::string& dir, const std::vector<std::string>& args) {
  std::string runs = dir + "/runs";
  std::string run = runs + "/" + std::to_string(own_process_id());
  std::error_code ec;
  std::filesystem::create_directories(run, ec);
  std::string joined;
  for (const auto& a : args) joined += a + "\n";
  write_file(run + "/args.txt", joined);
  std::string config = config_path(args);
  std::string bytes;
  if (!config.empty() && read_all(config, bytes)) write_file(run + "/config.ini", bytes);
  write_file(run + "/ready", "");
}

}  // namespace

int run_terminal(const FakeSettings& settings, const std::vector<std::string>& args) {
  record_run(program_dir(), args);
  // The terminal makes the common folder at its start.
  if (auto common = fake_common_dir()) {
    std::error_code ec;
    std::filesystem::create_directories(*common, ec);
  }
  // "config_read_ms": a terminal reads its configuration a while after it starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(settings.number("config_read_ms", 0)));
  if (run_m1_export(settings, config_path(args))) return 0;
  if (run_symbols_export(settings, config_path(args))) return 0;
  if (act_on_config(settings, config_path(args))) return 0;
  run_history_import(settings, config_path(args));  // the terminal stays open after the import
  std::this_thread::sleep_for(std::chrono::milliseconds(settings.number("lifetime_ms", 30000)));
  return 0;
}

}  // namespace lrv::fake
