#include "m1_export_run.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "script_start.h"

namespace lrv::fake {

namespace {

constexpr const char* script = "LrvExportHistory";

// The broker symbols of the "m1_bars" file, none of their bars before "m1_first_date".
void add_symbols(mql5::Terminal& t, const FakeSettings& settings) {
  std::ifstream in(settings.text("m1_bars", ""));
  long long first_date = settings.number("m1_first_date", 0);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t at; (at = line.find(';', start)) != std::string::npos; start = at + 1) {
      f.push_back(line.substr(start, at - start));
    }
    f.push_back(line.substr(start));
    if (f[0].empty()) continue;
    mql5::ModelSymbol* s = t.find(f[0]);
    if (!s) s = &t.add_broker_symbol(f[0]);
    if (f.size() < 6 || std::atoll(f[1].c_str()) < first_date) continue;
    s->broker_bars.push_back({std::atoll(f[1].c_str()), std::atof(f[2].c_str()), std::atof(f[3].c_str()),
                              std::atof(f[4].c_str()), std::atof(f[5].c_str()), 1, 0, 0});
  }
  for (mql5::ModelSymbol& s : t.symbols) {
    std::sort(s.broker_bars.begin(), s.broker_bars.end(),
              [](const mql5::MqlRates& a, const mql5::MqlRates& b) { return a.time < b.time; });
    s.synchronizes = settings.number("m1_synced", 1) != 0;
    s.answer_ms = settings.number("m1_answer_ms", 0);
  }
}

}  // namespace

bool run_m1_export(const FakeSettings& settings, const std::string& config_path) {
  if (!config_runs_script(config_path, script)) return false;
  if (!script_compiled(settings, script)) return true;  // a script that was never compiled does not run
  auto common = fake_common_dir();
  if (!common) return true;
  mql5::Terminal t = model_terminal(settings, *common);
  add_symbols(t, settings);
  t.max_bars = static_cast<int>(settings.number("m1_max_bars", 100000));
  t.server_dates_ms = settings.number("m1_server_dates_ms", 0);
  long long error_from = settings.number("m1_copy_error_from", -1);
  if (error_from >= 0) {
    t.copy_fails = [error_from](const std::string&, mql5::datetime from, mql5::datetime) {
      return from >= error_from && from < error_from + 60;
    };
  }
  long stop_after = settings.number("m1_stop_after_copies", -1);
  if (stop_after >= 0) {
    t.stop_when = [stop_after](const mql5::Terminal& state) { return state.copy_rates_calls >= stop_after; };
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(settings.number("m1_export_ms", 0)));
  mql5::run_script(t, mql5::scripts::export_history);
  return true;
}

}  // namespace lrv::fake
