// Benchmark (run by hand, not a test): the CSV export of a year of cached ticks beside a plain loop
// that reads the same hour files and writes the same bytes with the fewest steps. Each runs in a
// child process of its own and shows its time and peak memory, the fastest of three runs.
//   csv_bench [hours] [folder]   (hours of ticks, 8784 by default; the cache is made in the folder
//                                 and kept for the next run, or in a temporary folder that is removed)
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/cache/csv_export.h"
#include "duka/calendar/calendar.h"
#include "duka/calendar/dst_rule.h"
#include "duka/calendar/slots.h"

namespace {

using namespace lrv::duka;
using Clock = std::chrono::steady_clock;

const std::string symbol = "EURUSD";
constexpr int64_t year_start = 1'704'067'200;  // 1 January 2024, 00:00 UTC
constexpr int ticks_per_hour = 2'800;
constexpr int32_t gmt_offset = 2;
const std::string dst = "eu";

// Hour files of a random walk, as the download writes them; hours already there are kept.
void make_cache(const std::filesystem::path& cache, int64_t hours) {
  std::mt19937_64 rng(38);
  std::uniform_int_distribution<uint32_t> offset(0, 3'599'999);
  std::discrete_distribution<int> move({5, 30, 30, 30, 5});
  std::lognormal_distribution<double> volume(0.0, 0.8);
  int32_t bid = 108'000;
  std::vector<uint32_t> ms(ticks_per_hour);
  for (int64_t h = 0; h < hours; ++h) {
    const HourSlot s = hour_slot_at(year_start + h * 3600);
    const auto path = tick_file_path(cache, symbol, s.year, s.month, s.day, s.hour);
    for (uint32_t& v : ms) v = offset(rng);
    std::sort(ms.begin(), ms.end());
    std::vector<Tick> ticks;
    ticks.reserve(ms.size());
    for (uint32_t m : ms) {
      bid += move(rng) - 2;
      ticks.push_back(
          {bid / 1e5, (bid + 3) / 1e5, m, static_cast<float>(std::round(volume(rng) * 100) / 100), 1.0f});
    }
    if (std::filesystem::exists(path)) continue;
    if (auto error = write_tick_file(path, ticks)) {
      std::fprintf(stderr, "writing the cache: %s\n", error->c_str());
      std::exit(1);
    }
  }
}

char* padded(char* at, int64_t value, int width) {
  char digits[20];
  const auto r = std::to_chars(digits, digits + sizeof digits, value);
  for (int n = static_cast<int>(r.ptr - digits); n < width; ++n) *at++ = '0';
  std::memcpy(at, digits, static_cast<size_t>(r.ptr - digits));
  return at + (r.ptr - digits);
}

char* fixed(char* at, double value, int digits) {
  return std::to_chars(at, at + 384, value, std::chars_format::fixed, digits).ptr;
}

// The anchor: every tick of every hour file, its line made in place and written in 8 KiB blocks.
uint64_t plain_loop(const std::filesystem::path& cache, int64_t hours, const std::filesystem::path& out) {
  std::FILE* file = std::fopen(out.c_str(), "wb");
  if (!file) return 0;
  uint64_t lines = 0;
  char line[1024];
  char buffer[8192];
  size_t used = 0;
  for (int64_t h = 0; h < hours; ++h) {
    const int64_t hour = year_start + h * 3600;
    const HourSlot s = hour_slot_at(hour);
    auto ticks = read_tick_file(tick_file_path(cache, symbol, s.year, s.month, s.day, s.hour));
    if (!ticks) continue;
    for (const Tick& tick : *ticks.value) {
      const int64_t utc_ms = hour * 1000 + tick.ms;
      const int64_t local = utc_ms + gmt_offset_at(utc_ms / 1000, gmt_offset, dst) * 1000;
      const int64_t days = local / 86'400'000, in_day = local % 86'400'000;
      const CivilDate date = civil_from_days(days);
      char* at = padded(line, date.year, 4);
      *at++ = '.';
      at = padded(at, date.month, 2);
      *at++ = '.';
      at = padded(at, date.day, 2);
      *at++ = ' ';
      at = padded(at, in_day / 3'600'000, 2);
      *at++ = ':';
      at = padded(at, in_day / 60'000 % 60, 2);
      *at++ = ':';
      at = padded(at, in_day / 1000 % 60, 2);
      *at++ = '.';
      at = padded(at, in_day % 1000, 3);
      *at++ = ',';
      at = fixed(at, tick.bid, 5);
      *at++ = ',';
      at = fixed(at, tick.ask, 5);
      *at++ = ',';
      *at++ = ',';
      at = fixed(at, tick.bid_volume, 2);
      *at++ = '\n';
      if (used + static_cast<size_t>(at - line) > sizeof buffer) {
        std::fwrite(buffer, 1, used, file);
        used = 0;
      }
      std::memcpy(buffer + used, line, static_cast<size_t>(at - line));
      used += static_cast<size_t>(at - line);
      ++lines;
    }
  }
  std::fwrite(buffer, 1, used, file);
  std::fclose(file);
  return lines;
}

uint64_t export_year(const std::filesystem::path& cache, int64_t hours, const std::filesystem::path& out) {
  CsvExportRequest r;
  r.cache = cache;
  r.symbol = symbol;
  r.out_file = out;
  r.from_unix = year_start;
  r.to_unix = year_start + hours * 3600 - 1;
  r.digits = 5;
  r.kind = "ticks";
  r.gmt_offset = gmt_offset;
  r.dst = dst;
  auto lines = export_csv(r);
  return lines ? *lines.value : 0;
}

struct Figures {
  double wall = 0;
  double peak_mib = 0;
  uint64_t lines = 0;
};

// Runs one body in a child process, the fastest of three runs, and prints its line.
Figures phase(const char* name, const std::function<uint64_t()>& body) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Figures f;
    for (int round = 0; round < 3; ++round) {
      const auto start = Clock::now();
      f.lines = body();
      const double wall = std::chrono::duration<double>(Clock::now() - start).count();
      if (round == 0 || wall < f.wall) f.wall = wall;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    f.peak_mib = usage.ru_maxrss / 1024.0;
    if (write(fds[1], &f, sizeof f) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Figures f;
  if (read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) std::printf("%s failed\n", name);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  std::printf("%-28s %8.3f s wall %7.1f MiB peak  %llu lines\n", name, f.wall, f.peak_mib,
              static_cast<unsigned long long>(f.lines));
  return f;
}

bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa && fb;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  while (same) {
    const size_t na = std::fread(ba.data(), 1, ba.size(), fa), nb = std::fread(bb.data(), 1, bb.size(), fb);
    same = na == nb && std::memcmp(ba.data(), bb.data(), na) == 0;
    if (na == 0) break;
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t hours = argc > 1 ? std::atoll(argv[1]) : 8784;
  const bool keep = argc > 2;
  const std::filesystem::path root =
      keep ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path() / "lrv-csv-bench";
  const std::filesystem::path cache = root / "cache";
  make_cache(cache, hours);
  const Figures plain = phase("plain loop", [&] { return plain_loop(cache, hours, root / "plain.csv"); });
  const Figures exported =
      phase("duka_export_csv", [&] { return export_year(cache, hours, root / "export.csv"); });
  std::printf("\nexport: %.2f x the plain loop in time, %.1f MiB peak; output %s\n",
              exported.wall / plain.wall, exported.peak_mib,
              same_bytes(root / "plain.csv", root / "export.csv") ? "byte-identical" : "DIFFERS");
  std::filesystem::remove(root / "plain.csv");
  std::filesystem::remove(root / "export.csv");
  if (!keep) std::filesystem::remove_all(root);
  return 0;
}
