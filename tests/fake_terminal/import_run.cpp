#include "import_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "code_page.h"
#include "script_start.h"

namespace lrv::fake {

namespace {

namespace fs = std::filesystem;

struct StoredTick {
  long long ms;
  double bid;
  double ask;
};

constexpr const char* script = "LrvImportHistory";

struct Run {
  Run(const FakeSettings& s, fs::path c) : settings(s), common(std::move(c)) {}

  bool notes(const char* key) const { return script_note(settings, script, key, 1) != 0; }

  const FakeSettings& settings;
  fs::path common;
  CodePage page = CodePage::utf8;
  fs::path store;
  int digits = 5;
  double point = 0.00001;
  std::vector<StoredTick> ticks;
  std::vector<StoredTick> pending;
  long long total = 0;
  int batches = 0;
  int failed = 0;
  int last_error = 0;
  bool broker = false;
};

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A text file the script writes, in the code page it opens its files in.
void write_text(const Run& run, const fs::path& path, const std::string& text) {
  write_bytes(path, write_text_file(text, run.page));
}

void stage(const Run& run, const std::string& text) {
  write_text(run, run.common / "LRV" / "lrv_import_stage.txt", text);
  std::this_thread::sleep_for(std::chrono::milliseconds(run.settings.number("import_stage_ms", 0)));
}

// Written beside and moved into place, as the script does.
void done(const Run& run, const std::string& text) {
  write_text(run, run.common / "LRV" / "lrv_import_done.tmp", text);
  std::error_code ec;
  fs::rename(run.common / "LRV" / "lrv_import_done.tmp", run.common / "LRV" / "lrv_import_done.txt", ec);
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

double normalized(double v, int digits) {
  double scale = std::pow(10.0, digits);
  return std::round(v * scale) / scale;
}

std::string store_name(const std::string& symbol) {
  std::string name = symbol;
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  return name;
}

fs::path store_path(const std::string& symbol) {
  return fs::path(program_dir()) / "custom" / (store_name(symbol) + ".ticks");
}

// A custom symbol's group, kept beside the tick stores.
fs::path group_path(const std::string& name) { return fs::path(program_dir()) / "custom_groups" / name; }

// A custom symbol's digits and point, "digits;point", kept beside the tick stores.
fs::path props_path(const std::string& name) { return fs::path(program_dir()) / "custom_props" / name; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '&' || c == '#';
}

// CustomSymbolCreate's rules: Latin letters, digits and ".", "_", "&", "#" in the name and in
// every folder of the group (folders separated by "\"), the name at most 31 characters (5302),
// the whole path "Custom\<group>\<name>" at most 127 (5303); any other character 5301. 0 when
// the terminal takes them.
int create_error(const std::string& name, const std::string& group) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_char)) return 5301;
  for (const std::string& folder : split(group, '\\')) {
    if (!group.empty() && (folder.empty() || !std::all_of(folder.begin(), folder.end(), is_name_char))) {
      return 5301;
    }
  }
  if (name.size() > 31) return 5302;
  if (std::string("Custom\\").size() + group.size() + (group.empty() ? 0 : 1) + name.size() > 127)
    return 5303;
  return 0;
}

// CopyTicks as the terminal answers it: from 0 gives the newest `count` ticks,
// any other from the first `count` ticks at or after it.
std::vector<StoredTick> copy_ticks(const std::vector<StoredTick>& ticks, long long from, size_t count) {
  if (from == 0) {
    size_t n = std::min(count, ticks.size());
    return std::vector<StoredTick>(ticks.end() - static_cast<long>(n), ticks.end());
  }
  auto it = std::lower_bound(ticks.begin(), ticks.end(), from,
                             [](const StoredTick& t, long long ms) { return t.ms < ms; });
  size_t n = std::min(count, static_cast<size_t>(ticks.end() - it));
  return std::vector<StoredTick>(it, it + static_cast<long>(n));
}

// CopyTicksRange over [from, to].
std::vector<StoredTick> copy_ticks_range(const std::vector<StoredTick>& ticks, long long from, long long to) {
  std::vector<StoredTick> out;
  for (const StoredTick& t : ticks) {
    if (t.ms >= from && t.ms <= to) out.push_back(t);
  }
  return out;
}

constexpr long long window_ms = 2'592'000'000;
constexpr int windows = 150;

// The existing ticks' range as the script finds it: the oldest tick, then the newest one, or
// (a script that searches windows) the newest one found backwards from the server time plus a
// day in 30-day windows, where "import_ticks_range" = fail makes every CopyTicksRange answer -1.
// With "import_no_ticks" = 1 CopyTicks answers none, as for bars that came without their ticks.
void existing_range(const Run& run, const std::vector<StoredTick>& ticks, long long& start, long long& end) {
  start = end = 0;
  if (run.settings.number("import_no_ticks", 0) != 0) return;
  auto first = copy_ticks(ticks, 1, 1);
  if (first.size() != 1) return;
  start = end = first[0].ms;
  if (!run.notes("tick_windows")) {
    auto last = copy_ticks(ticks, 0, 1);
    if (last.size() == 1) end = last[0].ms;
    return;
  }
  if (run.settings.text("import_ticks_range", "ok") == "fail") return;
  long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count() +
                  86'400'000;
  for (int w = 0; w < windows; ++w) {
    long long from = now - (w + 1) * window_ms, to = now - w * window_ms;
    if (to <= start) return;
    auto got = copy_ticks_range(ticks, from, to);
    if (!got.empty()) {
      end = got.back().ms;
      return;
    }
  }
}

std::vector<StoredTick> load_store(const fs::path& path) {
  std::vector<StoredTick> ticks;
  for (const std::string& line : text_lines(read_bytes(path))) {
    auto f = split(line, ';');
    if (f.size() >= 3)
      ticks.push_back({std::atoll(f[0].c_str()), std::atof(f[1].c_str()), std::atof(f[2].c_str())});
  }
  return ticks;
}

void save_props(const Run& run, const std::string& symbol) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d;%.*f", run.digits, run.digits, run.point);
  fs::create_directories(props_path("").parent_path());
  write_bytes(props_path(store_name(symbol)), buf);
}

void save_store(const Run& run) {
  std::string text;
  char buf[128];
  for (const StoredTick& t : run.ticks) {
    std::snprintf(buf, sizeof buf, "%lld;%.*f;%.*f\n", t.ms, run.digits, t.bid, run.digits, t.ask);
    text += buf;
  }
  write_bytes(run.store, text);
}

void delete_ticks(Run& run, long long from, long long to) {
  std::erase_if(run.ticks, [&](const StoredTick& t) { return t.ms >= from && t.ms <= to; });
}

// CustomTicksAdd: a batch is written as CustomTicksReplace writes, replacing the ticks of its
// whole interval. "import_fail_batch" = N makes the N-th batch answer -1 (error 5310);
// "import_short_batch" = N makes the N-th one take all but its last tick and answer that count.
void add_batch(Run& run) {
  ++run.batches;
  long long sent = static_cast<long long>(run.pending.size());
  long long added = sent;
  if (run.broker || run.batches == run.settings.number("import_fail_batch", 0)) {
    ++run.failed;
    run.last_error = run.broker ? 5300 : 5310;
    added = 0;
  } else {
    if (run.batches == run.settings.number("import_short_batch", 0)) {
      run.pending.pop_back();
      added = sent - 1;
    }
    if (!run.pending.empty()) delete_ticks(run, run.pending.front().ms, run.pending.back().ms);
    run.ticks.insert(run.ticks.end(), run.pending.begin(), run.pending.end());
    std::stable_sort(run.ticks.begin(), run.ticks.end(),
                     [](const StoredTick& a, const StoredTick& b) { return a.ms < b.ms; });
  }
  run.total += run.notes("counts_answers") ? added : sent;
  run.pending.clear();
}

// A line skipped as existing: the script sends the pending batch first.
void before_skip(Run& run) {
  if (run.notes("send_before_skip") && !run.pending.empty()) add_batch(run);
}

// Room for one more tick; "import_memory" = fail makes the first ArrayResize answer -1. A script
// that checks it ends with its error; one that does not is ended by the terminal (array out of
// range) without a done file.
bool reserve(const Run& run) {
  if (run.settings.text("import_memory", "ok") != "fail") return true;
  if (run.notes("checks_resize")) done(run, "ERROR: ArrayResize failed 4004");
  return false;
}

void export_symbols(const Run& run, const std::string& reference) {
  std::string text = "server=" + run.settings.text("symbols_server", "FakeBroker-Demo") + "\n";
  text += reference + ";" + run.settings.text("import_reference_path", "Forex\\" + reference) + ";1\n";
  for (const std::string& name : split(run.settings.text("import_broker_symbols", ""), ',')) {
    if (!name.empty()) text += name + ";Forex\\" + name + ";0\n";
  }
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(run.store.parent_path(), ec)) {
    std::string name = entry.path().stem().string();
    text += name + ";Custom\\" + read_bytes(group_path(name)) + "\\" + name + ";1\n";
  }
  write_text(run, run.common / "lrv_symbols.tmp", text);
  fs::rename(run.common / "lrv_symbols.tmp", run.common / "lrv_symbols.csv", ec);
}

std::string errors_text(const Run& run, bool bars) {
  return std::string(" (errors ") + (bars ? "r=0 " : "") + "t=" + std::to_string(run.failed) +
         " last=" + std::to_string(run.last_error) + ")";
}

// The broker's symbols: "import_reference" and those listed in "import_broker_symbols" (commas).
bool is_broker_symbol(const FakeSettings& settings, const std::string& symbol) {
  if (symbol == settings.text("import_reference", "EURUSD")) return true;
  for (const std::string& name : split(settings.text("import_broker_symbols", ""), ',')) {
    if (name == symbol) return true;
  }
  return false;
}

// The symbol created or found, its digits and point set as the script sets them; false when the
// script ends there (its done file written).
bool ready_symbol(Run& run, const std::string& symbol, const std::string& group, bool has_reference,
                  int digits, bool force) {
  run.store = store_path(symbol);
  run.broker = is_broker_symbol(run.settings, symbol);
  if (run.broker && run.notes("custom_check")) {
    done(run,
         "ERROR: " + symbol + " is a broker symbol, not a custom symbol; the import needs a name of its own");
    return false;
  }
  bool exists = run.broker || fs::exists(run.store);
  if (!exists) {
    int refused = create_error(symbol, group);
    if (refused == 0 && run.settings.text("import_create", "ok") == "fail") refused = 5304;
    if (refused != 0) {
      done(run, "ERROR: CustomSymbolCreate failed " + std::to_string(refused));
      return false;
    }
    fs::create_directories(run.store.parent_path());
    fs::create_directories(group_path("").parent_path());
    write_bytes(run.store, "");
    write_bytes(group_path(store_name(symbol)), group);
  }
  stage(run, "symbol ready, opening csv");
  run.digits = digits;
  if (has_reference && run.digits <= 0) run.digits = 5;
  if (run.digits <= 0) run.digits = 2;
  double point = std::pow(10.0, -run.digits);
  int old_digits = run.digits;
  double old_point = has_reference ? 0.00001 : point;
  auto props = split(run.broker ? "5;0.00001" : read_bytes(props_path(store_name(symbol))), ';');
  if (exists && props.size() == 2) {
    old_digits = std::atoi(props[0].c_str());
    old_point = std::atof(props[1].c_str());
  }
  bool digits_change = old_digits != run.digits;
  bool point_change = !has_reference && std::fabs(old_point - point) > point / 2;
  run.point = has_reference ? old_point : point;
  if (exists && !force && (digits_change || point_change) && run.notes("digits_guard")) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "ERROR: %s has digits %d and point %.*f, the import asks for digits %d and point %.*f; "
                  "changing them deletes the symbol's history, so it is done only with force",
                  symbol.c_str(), old_digits, old_digits, old_point, run.digits, run.digits, point);
    done(run, text);
    return false;
  }
  if ((!exists || digits_change || point_change) && run.settings.text("import_set", "ok") == "fail" &&
      run.notes("checks_setters")) {
    done(run, "ERROR: CustomSymbolSetInteger failed 5307");
    return false;
  }
  if (run.broker) return true;  // a broker symbol keeps its own ticks, out of the script's reach
  run.ticks = load_store(run.store);
  // a changed digits or point wipes the custom symbol's whole history
  if (exists && (digits_change || point_change)) run.ticks.clear();
  save_props(run, symbol);
  return true;
}

// "import_stop_after" = N: the terminal tells the script to stop once it has read N CSV lines;
// -1 (the default) never.
long stopped_at(const Run& run) { return run.settings.number("import_stop_after", -1); }

bool stopped(const Run& run, size_t read) {
  long at = stopped_at(run);
  return at >= 0 && read >= static_cast<size_t>(at);
}

// A stopped script has 3 s before the terminal ends it. One that writes its failure at once ends
// there; one that goes on sleeps 2 s and rewrites the symbol list ("import_list_ms", default 0)
// before its done text, and is ended without a done file when that passes the 3 s.
bool finish_stopped(const Run& run) {
  if (run.notes("stop_failure")) {
    done(run, "ERROR: stopped after " + std::to_string(run.total) + " ticks");
    return false;
  }
  return 2000 + run.settings.number("import_list_ms", 0) <= 3000;
}

// The existing bars as the script finds them: the newest bar ends them; the series' first date
// starts them, or (a script that copies every bar since 1970 for its first one) the first bar of
// that copy, which answers -1 beyond the newest "import_max_bars" (TERMINAL_MAXBARS, default all)
// and leaves the start at the end. The series itself holds only those newest bars.
void existing_bars(const Run& run, long long& start, long long& end) {
  start = end = 0;
  std::vector<long long> bars;
  for (const StoredTick& t : run.ticks) {
    long long bar = t.ms / 60000 * 60;
    if (bars.empty() || bars.back() != bar) bars.push_back(bar);
  }
  if (bars.empty()) return;
  end = bars.back();
  long max_bars = run.settings.number("import_max_bars", -1);
  bool cut = max_bars > 0 && bars.size() > static_cast<size_t>(max_bars);
  if (!run.notes("first_date_probe")) {
    start = cut ? end : bars.front();
    return;
  }
  start = cut ? bars[bars.size() - static_cast<size_t>(max_bars)] : bars.front();
}

// The tick branch; false when the script ended without reaching its done text.
bool import_ticks(Run& run, const std::vector<std::string>& lines, bool force, long long batch) {
  long long tick_start = 0, tick_end = 0;
  if (!force) existing_range(run, run.ticks, tick_start, tick_end);
  long long first = 0, latest = 0;
  bool any = false, deleted = false;
  for (size_t read = 0; read < lines.size() && !stopped(run, read); ++read) {
    const std::string& line = lines[read];
    if (line.size() < 3) continue;
    auto f = split(line, ';');
    if (f.size() < 3) continue;
    long long t = std::atoll(f[0].c_str());
    if (!force && tick_start > 0 && t >= tick_start && t <= tick_end) {
      before_skip(run);
      continue;
    }
    if (!reserve(run)) return false;
    run.pending.push_back({t, normalized(std::atof(f[1].c_str()), run.digits),
                           normalized(std::atof(f[2].c_str()), run.digits)});
    if (!any) first = t;
    latest = t;
    any = true;
    if (static_cast<long long>(run.pending.size()) >= batch) {
      if (force && !deleted) delete_ticks(run, first, latest);
      deleted = true;
      add_batch(run);
    }
  }
  if (run.notes("stop_failure") && stopped_at(run) >= 0) return true;
  if (!run.pending.empty()) {
    if (force && !deleted) delete_ticks(run, first, latest);
    add_batch(run);
  }
  return true;
}

// The bar branch; false when the script ended without reaching its done text.
bool import_bars(Run& run, const std::vector<std::string>& lines, bool force, long long batch) {
  stage(run, "checking existing ticks range");
  long long tick_start = 0, tick_end = 0;
  existing_range(run, run.ticks, tick_start, tick_end);
  long long bar_start = 0, bar_end = 0;
  if (!force) {
    stage(run, "checking existing bars range");
    existing_bars(run, bar_start, bar_end);
  } else {
    stage(run, "force: clearing all data");
    run.ticks.clear();
    tick_start = tick_end = 0;
  }
  stage(run, "writing bars");
  for (size_t read = 0; read < lines.size() && !stopped(run, read); ++read) {
    const std::string& line = lines[read];
    if (line.size() < 3) continue;
    auto f = split(line, ';');
    if (f.size() < 5) continue;
    long long bt = std::atoll(f[0].c_str());
    long long ms = bt * 1000;
    long long reach = run.notes("bar_span_skip") ? ms + 45'000 : ms;
    if ((!force && bar_start > 0 && bt >= bar_start && bt <= bar_end) ||
        (tick_start != 0 && reach >= tick_start && ms <= tick_end)) {
      before_skip(run);
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      if (!reserve(run)) return false;
      double price = normalized(std::atof(f[k + 1].c_str()), run.digits);
      run.pending.push_back({ms + k * 15000, price, price});
    }
    if (static_cast<long long>(run.pending.size()) >= batch) add_batch(run);
  }
  if (run.notes("stop_failure") && stopped_at(run) >= 0) return true;
  if (!run.pending.empty()) add_batch(run);
  return true;
}

}  // namespace

bool run_history_import(const FakeSettings& settings, const std::string& config_path) {
  if (!config_runs_script(config_path, script)) return false;
  if (!script_compiled(settings, script)) return true;
  auto common = fake_common_dir();
  if (!common) return true;
  Run run(settings, *common);
  run.page = script_code_page(settings, script);
  fs::path params_path = *common / "LRV" / "lrv_import_params.txt";
  if (!fs::exists(params_path)) {
    done(run, "ERROR: no params file");
    return true;
  }
  std::map<std::string, std::string> params;
  for (const std::string& line : text_lines(read_in_code_page(read_bytes(params_path), run.page))) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    params.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  auto param = [&](const std::string& key, const std::string& fallback) {
    auto it = params.find(key);
    return it == params.end() ? fallback : it->second;
  };
  std::string symbol = param("symbol", ""), reference = param("reference", ""), csv = param("csv", "");
  bool bars = param("kind", "bars") != "ticks";
  bool force = param("force", "0") == "1";
  if (symbol.empty() || csv.empty()) {
    done(run, "ERROR: missing symbol/csv");
    return true;
  }
  stage(run, "params ok, creating symbol " + symbol);

  std::string known = settings.text("import_reference", "EURUSD");
  bool has_reference = !reference.empty() && reference == known;
  if (!ready_symbol(run, symbol, param("group", "Dukascopy"), has_reference,
                    std::atoi(param("digits", "5").c_str()), force)) {
    return true;
  }

  std::string csv_path = csv;
  std::replace(csv_path.begin(), csv_path.end(), '\\', '/');
  if (!fs::exists(*common / csv_path)) {
    done(run, "ERROR: cannot open csv " + csv);
    return true;
  }
  auto lines = text_lines(read_in_code_page(read_bytes(*common / csv_path), run.page));
  long long batch = settings.number("import_batch", 500000);
  if (!(bars ? import_bars(run, lines, force, batch) : import_ticks(run, lines, force, batch))) return true;
  if (!run.broker) save_store(run);
  if (stopped_at(run) >= 0 && !finish_stopped(run)) return true;
  export_symbols(run, known);
  std::string text = "OK ticks " + std::to_string(run.total);
  if (run.failed > 0) {
    text += errors_text(run, bars);
  } else if (bars) {
    text += " (bars auto from ticks)";
  }
  done(run, text);
  return true;
}

}  // namespace lrv::fake
