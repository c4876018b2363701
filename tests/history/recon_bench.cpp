// Benchmark (run by hand, not a test): the equity reconstructions from cached ticks and from M1
// history over a year of synthetic EURUSD (about 24 million ticks) with 1,000 trades, beside the
// time to only read and decode the same files, and the peak memory of each phase.
//   history_bench [folder]   (data is generated into the folder, or a temporary one that is removed)
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "duka/cache_files.h"
#include "duka/cache_paths.h"
#include "duka/slots.h"
#include "history/m1_csv.h"
#include "history/m1_csv_paths.h"
#include "history/m1_prepare.h"
#include "history/recon_m1.h"
#include "history/recon_ticks.h"

namespace {

using namespace lrv;
using namespace lrv::history;

constexpr int64_t year_start = 1'672'531'200;  // 1 January 2023, 00:00 UTC (a Sunday)
constexpr int ticks_per_hour = 3'850;
constexpr int trade_count = 500;
const std::string symbol = "EURUSD";

bool weekday(int64_t unix_s) {
  int64_t r = (unix_s / 86'400) % 7;  // 0 is a Thursday
  return r != 2 && r != 3;
}

struct Data {
  std::vector<TradeIn> trades;
  uint64_t ticks = 0;
  int64_t first_open = 0, last_close = 0;
};

// Hour tick files and day M1 files of a random walk; trades at minute closes of that walk.
Data generate(const std::filesystem::path& cache) {
  Data data;
  std::mt19937_64 rng(42);
  std::normal_distribution<double> step(0, 0.00002);
  std::uniform_int_distribution<uint32_t> offset(0, 3'599'999);
  std::vector<double> minute_close(365 * 1440, 0.0);
  double price = 1.07;
  std::vector<duka::M1Bar> day_bars;
  for (int64_t day = 0; day < 365; ++day) {
    int64_t day_s = year_start + day * 86'400;
    day_bars.clear();
    for (int hour = 0; hour < 24; ++hour) {
      int64_t hour_s = day_s + hour * 3600;
      if (!weekday(hour_s)) {
        for (int m = 0; m < 60; ++m) minute_close[day * 1440 + hour * 60 + m] = price;
        continue;
      }
      std::vector<uint32_t> ms(ticks_per_hour);
      for (auto& v : ms) v = offset(rng);
      std::sort(ms.begin(), ms.end());
      std::vector<duka::Tick> ticks;
      ticks.reserve(ms.size());
      size_t i = 0;
      for (int m = 0; m < 60; ++m) {
        double open = price, high = price, low = price;
        bool any = false;
        for (; i < ms.size() && ms[i] < static_cast<uint32_t>(m + 1) * 60'000; ++i) {
          price += step(rng);
          ticks.push_back({price, price + 0.00008, ms[i], 1.0f, 1.0f});
          high = std::max(high, price), low = std::min(low, price), any = true;
        }
        if (any)
          day_bars.push_back({open, high, low, price, static_cast<uint32_t>((hour * 60 + m) * 60'000), 1.0f});
        minute_close[day * 1440 + hour * 60 + m] = price;
      }
      data.ticks += ticks.size();
      duka::HourSlot s = duka::hour_slot_at(hour_s);
      if (auto e = duka::write_tick_file(duka::tick_file_path(cache, symbol, s.year, s.month, s.day, s.hour),
                                         ticks)) {
        std::fprintf(stderr, "write: %s\n", e->c_str());
        std::exit(1);
      }
    }
    duka::DaySlot s = duka::day_slot_at(day_s);
    if (!day_bars.empty())
      duka::write_m1_day_file(duka::m1_day_file_path(cache, symbol, s.year, s.month, s.day), day_bars);
  }
  std::uniform_int_distribution<int64_t> open_minute(0, 360 * 1440);
  std::uniform_int_distribution<int64_t> length(1, 3 * 1440);
  std::uniform_int_distribution<int> lots(1, 20);
  data.first_open = INT64_MAX;
  for (int k = 0; k < trade_count; ++k) {
    int64_t o = open_minute(rng), c = std::min<int64_t>(o + length(rng), 365 * 1440 - 1);
    TradeIn t;
    t.ticket = k + 1;
    t.symbol = symbol;
    t.dir = k % 2 ? -1 : 1;
    t.volume = lots(rng) * 0.1;
    t.open_ms = (year_start + o * 60) * 1000;
    t.close_ms = (year_start + c * 60) * 1000;
    t.open_price = minute_close[o];
    t.close_price = minute_close[c];
    t.pl = (t.close_price - t.open_price) * t.dir * t.volume * 100'000;
    data.first_open = std::min(data.first_open, t.open_ms);
    data.last_close = std::max(data.last_close, t.close_ms);
    data.trades.push_back(t);
  }
  return data;
}

uint64_t read_only(const std::filesystem::path& cache, int64_t from, int64_t to) {
  uint64_t n = 0;
  for (int64_t h = from / 3600000 * 3600; h <= to / 1000; h += 3600) {
    duka::HourSlot s = duka::hour_slot_at(h);
    auto f = duka::read_tick_file(duka::tick_file_path(cache, symbol, s.year, s.month, s.day, s.hour));
    if (!f) continue;
    for (auto& t : *f.value) { int64_t ms = h * 1000 + t.ms; n += ms >= from && ms <= to; }
  }
  return n;
}

// Runs one phase in a child process and prints its time, what it counted and its peak memory.
void phase(const char* name, const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    auto start = std::chrono::steady_clock::now();
    std::string what = body();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto cpu = [](const rusage& u) {
      return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    char line[512];
    int n = std::snprintf(line, sizeof line, "%-32s %7.3f s wall %7.3f s cpu %7.1f MiB peak  %s\n", name,
                          seconds, cpu(usage) - cpu(before), usage.ru_maxrss / 1024.0, what.c_str());
    if (write(fds[1], line, static_cast<size_t>(n)) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool keep = argc > 1;
  std::filesystem::path root =
      keep ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "lrv-history-bench";
  std::filesystem::path cache = root / "cache";
  std::filesystem::path appdata = root / "appdata";
  std::filesystem::create_directories(appdata / "MetaQuotes" / "Terminal" / "Common" / "Files");
  setenv("APPDATA", appdata.c_str(), 1);

  auto gen_start = std::chrono::steady_clock::now();
  Data data = generate(cache);
  std::printf("generated %llu ticks and %d trades in %.1f s\n\n", static_cast<unsigned long long>(data.ticks),
              trade_count,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - gen_start).count());

  // The files were just written; the first read also waits for their writing back.
  phase("ticks: first read after writing", [&] {
    return std::to_string(read_only(cache, data.first_open, data.last_close)) +
           " ticks";
  });
  phase("ticks: read and decode only", [&] {
    return std::to_string(read_only(cache, data.first_open, data.last_close)) + " ticks";
  });
  phase("ticks: duka_reconstruct_ticks", [&] {
    auto r = duka_reconstruct_ticks(10'000, cache, data.trades);
    if (!r.ok()) return r.error();
    return std::to_string(r.value().bars) + " steps, " + std::to_string(r.value().points.size()) +
           " points, max dd " + std::to_string(r.value().max_eq_dd);
  });
  phase("m1: duka_prepare_m1_cache", [&] {
    auto n =
        duka_prepare_m1_cache(cache, {{symbol, data.first_open - 172'800'000, data.last_close + 86'400'000}});
    return n.ok() ? std::to_string(n.value()) + " file" : n.error();
  });
  phase("m1: read and decode only", [&] {
    M1CsvReader reader;
    std::string error;
    if (!read_m1_csv(*m1_csv_path(symbol), reader, error)) return error;
    uint64_t rows = 0;
    for (; reader.current; parse_m1_csv(reader)) ++rows;
    return std::to_string(rows) + " bars";
  });
  phase("m1: reconstruct_equity", [&] {
    auto r = reconstruct_equity(10'000, data.trades);
    if (!r.ok()) return r.error();
    return std::to_string(r.value().bars) + " bars, " + std::to_string(r.value().points.size()) +
           " points, quality " + std::to_string(r.value().quality_pct);
  });

  if (!keep) std::filesystem::remove_all(root);
  return 0;
}
