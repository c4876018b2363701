#include "m1_export_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

constexpr const char* script = "LrvExportHistory";
constexpr long long chunk_seconds = 7'776'000;
constexpr int wait_passes = 360;
constexpr int copy_attempts = 60;

struct FakeBar {
  long long time;
  double open, high, low, close;
};

struct Export {
  bool notes(const char* key) const { return script_note(settings, script, key, 1) != 0; }

  const FakeSettings& settings;
  fs::path lrv;
  CodePage page;
  std::map<std::string, std::vector<FakeBar>> known;
};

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

std::map<std::string, std::vector<FakeBar>> load_bars(const std::string& path) {
  std::map<std::string, std::vector<FakeBar>> bars;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    auto f = split(line, ';');
    if (f[0].empty()) continue;
    auto& list = bars[f[0]];
    if (f.size() >= 6) {
      list.push_back({std::atoll(f[1].c_str()), std::atof(f[2].c_str()), std::atof(f[3].c_str()),
                      std::atof(f[4].c_str()), std::atof(f[5].c_str())});
    }
  }
  for (auto& [symbol, list] : bars) {
    std::sort(list.begin(), list.end(), [](const FakeBar& a, const FakeBar& b) { return a.time < b.time; });
  }
  return bars;
}

bool write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

std::string price(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.8f", v);
  return buf;
}

// TimeToString with its default TIME_DATE | TIME_MINUTES: "yyyy.mm.dd hh:mi".
std::string time_text(long long t) {
  std::time_t seconds = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y.%m.%d %H:%M", &tm);
  return buf;
}

// The bars the terminal holds: the newest "m1_max_bars", none before "m1_first_date".
std::vector<FakeBar> held_bars(const FakeSettings& settings, const std::vector<FakeBar>& all) {
  long max_bars = settings.number("m1_max_bars", -1);
  long long first_date = settings.number("m1_first_date", 0);
  std::vector<FakeBar> held;
  for (const FakeBar& b : all) {
    if (b.time >= first_date) held.push_back(b);
  }
  if (max_bars >= 0 && held.size() > static_cast<size_t>(max_bars)) {
    held.erase(held.begin(), held.end() - max_bars);
  }
  return held;
}

// The broker's first bar (SERIES_SERVER_FIRSTDATE): none before "m1_first_date"; 0 without bars.
long long server_first_date(const FakeSettings& settings, const std::vector<FakeBar>& all) {
  for (const FakeBar& b : all) {
    if (b.time >= settings.number("m1_first_date", 0)) return b.time;
  }
  return 0;
}

// CopyRates over [from, to]: -1 when the span ends before the oldest bar held or starts after
// the newest one; a span that straddles either end answers the bars held.
long long copy_rates(const FakeSettings& settings, const std::vector<FakeBar>& held, long long from,
                     long long to, std::vector<FakeBar>& out) {
  out.clear();
  long long oldest = held.empty() ? settings.number("m1_first_date", 0) : held.front().time;
  if (to < oldest) return -1;
  if (!held.empty() && from > held.back().time) return -1;
  for (const FakeBar& b : held) {
    if (b.time >= from && b.time <= to) out.push_back(b);
  }
  return static_cast<long long>(out.size());
}

// The script's history wait; answers the passes it ran.
int history_wait(const Export& ex, const std::vector<FakeBar>& held, long long from) {
  bool synced = ex.settings.number("m1_synced", 1) != 0;
  long long probe = script_note(ex.settings, script, "probe_seconds", 604800);
  std::vector<FakeBar> rates;
  int pass = 0;
  for (; pass < wait_passes; ++pass) {
    bool first_present = copy_rates(ex.settings, held, from, from + probe, rates) > 0;
    long long first = held.empty() ? 0 : held.front().time;
    if (synced && first > 0 && (first <= from || first_present)) break;
    if (first_present) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(ex.settings.number("m1_wait_pass_ms", 0)));
  }
  return pass;
}

std::string meta_line(const std::string& symbol, long long from, long long to) {
  return "meta;" + symbol + ";" + std::to_string(from) + ";" + std::to_string(to) + "\n";
}

// The script's copy of the `chunk`-th chunk (from 1); every call for the "m1_copy_error"-th one
// answers -1. The first "m1_short_calls" (default 0) CopyRates calls of each
// chunk answer, as on a time-out, only its newer half, while the series is not synchronised. A
// script that copies again takes an answer once the series is synchronised or the count holds;
// one that does not takes the first answer that is not -1.
long long copy_chunk(const Export& ex, const std::vector<FakeBar>& held, long long chunk, long long from,
                     long long to, std::vector<FakeBar>& out) {
  if (chunk == ex.settings.number("m1_copy_error", 0)) {
    out.clear();
    return -1;
  }
  long short_calls = ex.settings.number("m1_short_calls", 0);
  bool recopies = ex.notes("recopies");
  long long got = -1;
  for (int call = 0; call < copy_attempts; ++call) {
    long long now = copy_rates(ex.settings, held, from, to, out);
    bool cut = call < short_calls;
    if (now > 0 && cut) {
      out.erase(out.begin(), out.begin() + static_cast<long>(out.size() / 2));
      now = static_cast<long long>(out.size());
    }
    bool synced = !cut && ex.settings.number("m1_synced", 1) != 0;
    if (now >= 0 && (!recopies || now == got || synced)) return now;
    got = now;
  }
  return got;
}

// TimeToString of a date the script names, and its failure for bars the broker has but the
// terminal does not hold ("Max bars in chart", "m1_max_bars", default 100000).
std::string unreachable_text(const Export& ex, const std::string& symbol, long long from, long long held,
                             long long server) {
  return "M1 bars of " + symbol + " from " + time_text(from) +
         " cannot be copied: the terminal holds them from " + time_text(held) + ", the server from " +
         time_text(server) + "; raise Max bars in chart (TERMINAL_MAXBARS " +
         std::to_string(ex.settings.number("m1_max_bars", 100000)) + ")";
}

// The script's export of one symbol; answers the bars written or -1 with the failure. A stop
// ("m1_stop_after_chunks" = N: the terminal tells the script to stop once N chunks are copied)
// sets `stopped`.
long long export_symbol(const Export& ex, const std::string& symbol, long long from, long long to,
                        std::string& failure, bool& stopped) {
  auto it = ex.known.find(symbol);
  if (it == ex.known.end()) {
    failure = "symbol not found: " + symbol;
    return -1;
  }
  std::vector<FakeBar> held = held_bars(ex.settings, it->second);
  int passes = history_wait(ex, held, from);
  std::ofstream(fs::path(program_dir()) / "m1_waits.txt", std::ios::app) << symbol << "=" << passes << "\n";

  long long held_first = held.empty() ? 0 : held.front().time;
  long long server_first = server_first_date(ex.settings, it->second);
  if (ex.notes("reach_check") && held_first > from && server_first > 0 && server_first < held_first) {
    failure = unreachable_text(ex, symbol, from, held_first, server_first);
    return -1;
  }

  fs::path csv = ex.lrv / ("lrv_m1_" + symbol + ".csv");
  bool chunk_error = ex.notes("chunk_error"), claims_bars = ex.notes("claims_bars");
  long long step = script_note(ex.settings, script, "chunk_step", 1);
  long stop_after = ex.settings.number("m1_stop_after_chunks", -1);
  std::string bars;
  long long written = 0, first = from, last = from, chunks = 0;
  std::vector<FakeBar> rates;
  long long start = ex.notes("starts_at_first_date") ? std::max(from, held_first) : from;
  for (long long cur = start; cur < to; cur = std::min(cur + chunk_seconds, to) + step) {
    if (stop_after >= 0 && chunks >= stop_after) {
      stopped = true;
      break;
    }
    if (ex.notes("ends_at_last_bar") && !held.empty() && cur > held.back().time) break;
    long long end = std::min(cur + chunk_seconds, to);
    long long got = copy_chunk(ex, held, ++chunks, cur, end, rates);
    if (got < 0 && chunk_error) {
      std::string meta =
          claims_bars ? meta_line(symbol, first, last) : meta_line(symbol, from, cur > from ? cur - 1 : from);
      write_bytes(csv, write_text_file(meta + bars, ex.page));
      failure = "cannot copy M1 bars of " + symbol + " from " + time_text(cur) + " to " + time_text(end) +
                " (error 4401)";
      return -1;
    }
    for (const FakeBar& b : rates) {
      bars += std::to_string(b.time) + ";" + price(b.open) + ";" + price(b.high) + ";" + price(b.low) + ";" +
              price(b.close) + "\n";
    }
    if (got > 0) {
      if (written == 0) first = rates.front().time;
      last = rates.back().time;
      written += got;
    }
  }
  if (stopped && ex.notes("stop_failure")) {
    failure = "stopped";
    return -1;  // the script deletes its short file
  }
  std::string meta =
      claims_bars && written > 0 ? meta_line(symbol, first, last) : meta_line(symbol, from, to);
  if (!write_bytes(csv, write_text_file(meta + bars, ex.page))) {
    failure = "cannot open csv for " + symbol;
    return -1;
  }
  if (written == 0) {
    failure = "no bars copied for " + symbol;
    return -1;
  }
  return written;
}

std::string export_result(const Export& ex) {
  if (!fs::exists(ex.lrv / "lrv_m1_req.txt")) return "err;no request file";
  std::string request = read_in_code_page(read_bytes(ex.lrv / "lrv_m1_req.txt"), ex.page);
  request = request.substr(0, request.find_first_of("\r\n"));
  auto parts = split(request, ';');
  if (parts.size() < 3) return "err;bad request";
  long long from = std::atoll(parts[1].c_str()), to = std::atoll(parts[2].c_str()), total = 0;
  bool stopped = false;
  for (const std::string& symbol : split(parts[0], ',')) {
    std::string failure;
    long long bars = export_symbol(ex, symbol, from, to, failure, stopped);
    // a stopped script that goes on reports the bars written so far
    if (stopped && ex.notes("stop_failure")) return "err;stopped";
    if (bars < 0) return "err;" + failure;
    total += bars;
    if (stopped) break;
  }
  return "ok;" + std::to_string(total);
}

// A script that moves its done file into place is never read half written; one that writes
// it in place leaves it empty for a moment.
void write_done(const Export& ex, const std::string& result) {
  std::string bytes = write_text_file(result, ex.page);
  fs::path done = ex.lrv / "lrv_m1_done.txt";
  if (script_note(ex.settings, script, "moves_files", 1) != 0) {
    write_bytes(ex.lrv / "lrv_m1_done.tmp", bytes);
    std::error_code ec;
    fs::rename(ex.lrv / "lrv_m1_done.tmp", done, ec);
    return;
  }
  write_bytes(done, "");
  std::this_thread::sleep_for(std::chrono::milliseconds(ex.settings.number("m1_done_write_ms", 0)));
  write_bytes(done, bytes);
}

}  // namespace

bool run_m1_export(const FakeSettings& settings, const std::string& config_path) {
  if (!config_runs_script(config_path, script)) return false;
  if (!script_compiled(settings, script)) return true;  // a script that was never compiled does not run
  auto common = fake_common_dir();
  if (!common) return true;
  Export ex{settings, *common / "LRV", script_code_page(settings, script),
            load_bars(settings.text("m1_bars", ""))};
  std::string result = export_result(ex);
  std::this_thread::sleep_for(std::chrono::milliseconds(settings.number("m1_export_ms", 0)));
  write_done(ex, result);
  return true;
}

}  // namespace lrv::fake
