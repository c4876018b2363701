#include "import_run.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "script_start.h"
#include "text_lines.h"

namespace lrv::fake {

namespace {

namespace fs = std::filesystem;

constexpr const char* script = "LrvImportHistory";

fs::path store_dir(const char* name) { return fs::path(program_dir()) / name; }

// Replaced in one step: a test reading the store never sees it half written.
void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  write_file(path.string(), bytes);
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The custom symbols earlier runs left, each selected in Market Watch; with `bars_only` their
// ticks reach the script as bars that came without ticks.
void load_custom(mql5::Terminal& t, bool bars_only) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(store_dir("custom"), ec)) {
    mql5::ModelSymbol s;
    s.name = entry.path().stem().string();
    std::string group = read_bytes(store_dir("custom_groups") / s.name);
    s.path = "Custom\\" + group + (group.empty() ? "" : "\\") + s.name;
    s.custom = s.selected = true;
    s.synchronizes = false;
    auto props = split(read_bytes(store_dir("custom_props") / s.name), ';');
    if (props.size() == 2) {
      s.digits = std::atoi(props[0].c_str());
      s.point = std::atof(props[1].c_str());
    }
    for (const std::string& line : text_lines(read_bytes(entry.path()))) {
      auto f = split(line, ';');
      if (f.size() < 3) continue;
      mql5::MqlTick tick;
      tick.time_msc = std::atoll(f[0].c_str());
      tick.time = tick.time_msc / 1000;
      tick.bid = std::atof(f[1].c_str());
      tick.ask = std::atof(f[2].c_str());
      tick.flags = mql5::TICK_FLAG_BID | mql5::TICK_FLAG_ASK;
      s.ticks.push_back(tick);
    }
    s.bars = mql5::bars_from_ticks(s.ticks);
    if (bars_only) s.ticks.clear();
    t.symbols.push_back(std::move(s));
  }
}

void save_custom(const mql5::Terminal& t) {
  for (const mql5::ModelSymbol& s : t.symbols) {
    if (!s.custom) continue;
    std::string text;
    char buf[128];
    for (const mql5::MqlTick& tick : s.ticks) {
      std::snprintf(buf, sizeof buf, "%lld;%.*f;%.*f\n", static_cast<long long>(tick.time_msc), s.digits,
                    tick.bid, s.digits, tick.ask);
      text += buf;
    }
    write_bytes(store_dir("custom") / (s.name + ".ticks"), text);
    std::string group = s.path.substr(7, s.path.size() - 7 - s.name.size());
    write_bytes(store_dir("custom_groups") / s.name, group.empty() ? "" : group.substr(0, group.size() - 1));
    std::snprintf(buf, sizeof buf, "%d;%.*f", s.digits, s.digits, s.point);
    write_bytes(store_dir("custom_props") / s.name, buf);
  }
}

// The broker's symbols, the reference first.
void add_broker(mql5::Terminal& t, const FakeSettings& settings) {
  std::string reference = settings.text("import_reference", "EURUSD");
  mql5::ModelSymbol& ref = t.add_broker_symbol(reference);
  ref.path = settings.text("import_reference_path", "Forex\\" + reference);
  ref.digits = static_cast<int>(settings.number("import_reference_digits", 5));
  ref.point = std::pow(10.0, -ref.digits);
  ref.selected = true;
  for (const std::string& name : split(settings.text("import_broker_symbols", ""), ',')) {
    if (!name.empty()) t.add_broker_symbol(name);
  }
}

bool is_csv(const std::string& name) { return name.starts_with("lrv_import_") && name.ends_with(".csv"); }

}  // namespace

bool run_history_import(const FakeSettings& settings, const std::string& config_path) {
  if (!config_runs_script(config_path, script)) return false;
  if (!script_compiled(settings, script)) return true;
  auto common = fake_common_dir();
  if (!common) return true;
  mql5::Terminal t = model_terminal(settings, *common);
  add_broker(t, settings);
  load_custom(t, settings.number("import_no_ticks", 0) != 0);
  t.fail_batch = static_cast<int>(settings.number("import_fail_batch", 0));
  t.short_batch = static_cast<int>(settings.number("import_short_batch", 0));
  t.create_fails = settings.text("import_create", "ok") == "fail";
  t.setters_fail = settings.text("import_set", "ok") == "fail";
  t.resize_fails = settings.text("import_memory", "ok") == "fail";
  t.ticks_range_fails = settings.text("import_ticks_range", "ok") == "fail";
  t.max_bars = static_cast<int>(settings.number("import_max_bars", 100000));
  long stop_after = settings.number("import_stop_after", -1);
  if (stop_after >= 0) {
    t.stop_when = [stop_after](const mql5::Terminal& state) {
      for (const auto& [name, lines] : state.lines_read) {
        if (is_csv(name) && lines >= stop_after) return true;
      }
      return false;
    };
  }
  // The terminal keeps the custom symbols before the script's outcome can be read.
  long stage_ms = settings.number("import_stage_ms", 0);
  t.on_file_closed = [stage_ms, &t](const fs::path& path) {
    if (path.filename() == "lrv_import_stage.txt")
      std::this_thread::sleep_for(std::chrono::milliseconds(stage_ms));
    if (path.filename() == "lrv_import_done.tmp") save_custom(t);
  };
  mql5::run_script(t, mql5::scripts::import_history);
  save_custom(t);
  return true;
}

}  // namespace lrv::fake
