// Benchmark (run by hand, not a test): a year of EURUSD-like ticks served by a loopback feed as the
// real feed serves them, along the road a user takes: decoding the hour bodies, downloading the year
// with 1, 4, 8 and 16 workers, then reconstructing equity from the downloaded cache, over a year and
// over five years, each beside a pass that only reads and decodes the same files, and from M1
// history beside a pass that only reads its file. Each phase runs in a child process of its own and
// shows its time, its processor time and its peak memory (the reading and reconstructing phases the
// fastest of three runs); the summary prints every figure beside its anchor from the same run, and
// the machine's load.
//   history_bench [folder] [--reconstructions]
//     folder: the data is made there and kept for the next run (else in a temporary folder that is
//             removed); --reconstructions: the decoding and download phases are left out when the
//             folder holds a downloaded year.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/market_week.h"
#include "duka/calendar/slots.h"
#include "duka/download/download_scheduler.h"
#include "duka/download/queue_ops.h"
#include "duka/feed/bi5.h"
#include "duka/feed/feed_address.h"
#include "duka/file_io.h"
#include "history/component_series.h"
#include "history/m1_csv.h"
#include "history/m1_csv_paths.h"
#include "history/m1_prepare.h"
#include "history/recon_m1.h"
#include "history/recon_ticks.h"
#include "tests/duka/bi5_fixtures.h"
#include "tests/duka/feed_server.h"
#include "tests/duka/utc_time.h"
#include "tests/history/file_opens.h"

namespace {

using namespace lrv;
using namespace lrv::history;
using duka::testing::FeedTick;
using duka::testing::utc;
using Clock = std::chrono::steady_clock;

const std::string symbol = "EURUSD";
constexpr double feed_point = 1e5;
const int64_t year_start = utc(2024, 1, 1);
constexpr int64_t year_hours = 366 * 24;
constexpr int trade_count = 500;
constexpr int component_count = 5;

// The relative tick rate of each UTC hour: quiet in Asia, busiest when London and New York overlap;
// scaled so that an open hour has about 3,700 ticks.
constexpr double hour_weight[24] = {0.5, 0.5, 0.6, 0.6, 0.6, 0.7, 0.8, 1.2, 1.5, 1.4, 1.3, 1.2,
                                    1.5, 1.7, 1.6, 1.4, 1.2, 0.9, 0.8, 0.7, 0.6, 0.6, 0.5, 0.5};
constexpr double ticks_per_weight = 3'880;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Open from Sunday to Friday 17:00 New York time.
bool market_open(int64_t hour_s) { return duka::market_week_after(hour_s * 1000).open_ms <= hour_s * 1000; }

duka::HourSlot slot_of(int64_t h) { return duka::hour_slot_at(year_start + h * 3600); }

void fail_on(const std::optional<std::string>& error) {
  if (!error) return;
  std::fprintf(stderr, "writing the data: %s\n", error->c_str());
  std::exit(1);
}

struct Year {
  std::filesystem::path feed;  // the bodies, under the feed's own paths
  std::filesystem::path m1;    // a cache holding the day M1 files of the year
  uint64_t ticks = 0;
  uint64_t open_hours = 0;
  uint64_t packed_bytes = 0;
  std::vector<TradeIn> trades;
  int64_t first_open = 0, last_close = 0;
};

// One hour of quotes: a random walk of the bid in points, a spread of a few points, volumes in
// millions with two decimals, at random milliseconds.
std::vector<FeedTick> hour_ticks(std::mt19937_64& rng, int64_t hour_s, int32_t& bid) {
  std::uniform_real_distribution<double> spread_rate(0.8, 1.2);
  const auto count =
      static_cast<size_t>(ticks_per_weight * hour_weight[hour_s / 3600 % 24] * spread_rate(rng));
  std::uniform_int_distribution<uint32_t> offset(0, 3'599'999);
  std::vector<uint32_t> ms(count);
  for (uint32_t& v : ms) v = offset(rng);
  std::sort(ms.begin(), ms.end());
  std::discrete_distribution<int> move({5, 30, 30, 30, 5});
  std::discrete_distribution<int> spread({0, 0, 20, 30, 25, 15, 10});
  std::lognormal_distribution<double> volume(0.0, 0.8);
  auto lots = [&] { return static_cast<float>(std::max(0.01, std::round(volume(rng) * 100) / 100)); };
  std::vector<FeedTick> ticks;
  ticks.reserve(count);
  for (uint32_t m : ms) {
    bid += move(rng) - 2;
    ticks.push_back({m, bid + spread(rng), bid, lots(), lots()});
  }
  return ticks;
}

// The hour bodies of the year in the feed folder (packed on a few threads, and kept), the day M1
// files in the M1 cache, and trades at minute closes of the walk.
Year make_year(const std::filesystem::path& root) {
  Year year;
  year.feed = root / "feed";
  year.m1 = root / "m1-cache";
  std::mt19937_64 rng(2024);
  std::vector<double> minute_bid(year_hours * 60, 0.0);
  int32_t bid = 108'000;
  const unsigned packers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  std::vector<duka::M1Bar> day_bars;
  for (int64_t day = 0; day < year_hours / 24; ++day) {
    std::vector<std::pair<std::filesystem::path, std::vector<FeedTick>>> to_pack;
    day_bars.clear();
    for (int64_t h = day * 24; h < day * 24 + 24; ++h) {
      const int64_t hour_s = year_start + h * 3600;
      if (!market_open(hour_s)) {
        for (int m = 0; m < 60; ++m) minute_bid[h * 60 + m] = bid / feed_point;
        continue;
      }
      const double bid_before = bid / feed_point;
      std::vector<FeedTick> ticks = hour_ticks(rng, hour_s, bid);
      size_t i = 0;
      for (uint32_t m = 0; m < 60; ++m) {
        double open = 0, high = -1e9, low = 1e9, close = 0;
        const size_t first = i;
        for (; i < ticks.size() && ticks[i].ms < (m + 1) * 60'000; ++i) {
          close = ticks[i].bid / feed_point;
          if (i == first) open = close;
          high = std::max(high, close), low = std::min(low, close);
        }
        if (i > first)
          day_bars.push_back(
              {open, high, low, close, static_cast<uint32_t>((h % 24 * 60 + m) * 60'000), 1.0f});
        minute_bid[h * 60 + m] = i > 0 ? ticks[i - 1].bid / feed_point : bid_before;
      }
      year.ticks += ticks.size();
      ++year.open_hours;
      auto path = year.feed / duka::tick_file_url("", symbol, slot_of(h)).substr(1);
      if (!std::filesystem::exists(path)) to_pack.emplace_back(std::move(path), std::move(ticks));
    }
    std::vector<std::thread> threads;
    for (unsigned p = 0; p < packers; ++p)
      threads.emplace_back([&to_pack, p, packers] {
        for (size_t k = p; k < to_pack.size(); k += packers)
          fail_on(duka::replace_file(to_pack[k].first,
                                     duka::testing::lzma_pack(duka::testing::tick_bytes(to_pack[k].second))));
      });
    for (std::thread& t : threads) t.join();
    const duka::DaySlot s = duka::day_slot_at(year_start + day * 86'400);
    if (!day_bars.empty())
      fail_on(
          duka::write_m1_day_file(duka::m1_day_file_path(year.m1, symbol, s.year, s.month, s.day), day_bars));
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(year.feed))
    if (entry.is_regular_file()) year.packed_bytes += entry.file_size();

  std::uniform_int_distribution<int64_t> open_minute(0, (year_hours - 5 * 24) * 60);
  std::uniform_int_distribution<int64_t> length(1, 3 * 1440);
  std::uniform_int_distribution<int> lots(1, 20);
  year.first_open = INT64_MAX;
  for (int k = 0; k < trade_count; ++k) {
    const int64_t o = open_minute(rng), c = std::min<int64_t>(o + length(rng), year_hours * 60 - 1);
    TradeIn t;
    t.ticket = k + 1;
    t.symbol = symbol;
    t.dir = k % 2 ? -1 : 1;
    t.volume = lots(rng) * 0.1;
    t.open_ms = (year_start + o * 60) * 1000;
    t.close_ms = (year_start + c * 60) * 1000;
    t.open_price = minute_bid[o];
    t.close_price = minute_bid[c];
    t.pl = (t.close_price - t.open_price) * t.dir * t.volume * 100'000;
    year.first_open = std::min(year.first_open, t.open_ms);
    year.last_close = std::max(year.last_close, t.close_ms);
    year.trades.push_back(t);
  }
  return year;
}

struct Figures {
  double wall = 0;
  double cpu = 0;
  double peak_mib = 0;
};

// Runs one phase in a child process, prints its line and answers its figures: of `rounds` runs the
// fastest, so that other work on the machine disturbs the figures less.
Figures phase(const std::string& name, const std::function<std::string()>& body, int rounds = 1) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    auto cpu = [] {
      rusage u{};
      getrusage(RUSAGE_SELF, &u);
      return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    Figures f;
    std::string what;
    for (int round = 0; round < rounds; ++round) {
      const double cpu_before = cpu();
      const auto start = Clock::now();
      what = body();
      const double wall = seconds_since(start);
      if (round == 0 || wall < f.wall) f.wall = wall, f.cpu = cpu() - cpu_before;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    f.peak_mib = usage.ru_maxrss / 1024.0;
    char line[1024];
    const int n = std::snprintf(line, sizeof line, "%-40s %7.3f s wall %7.3f s cpu %7.1f MiB peak  %s\n",
                                name.c_str(), f.wall, f.cpu, f.peak_mib, what.c_str());
    if (write(fds[1], &f, sizeof f) < 0 || write(fds[1], line, static_cast<size_t>(n)) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Figures f;
  if (read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) {
    std::printf("%-40s failed\n", name.c_str());
  }
  char buf[1024];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  std::fflush(stdout);
  return f;
}

// Unpacks and decodes up to 600 bodies spread over the year, on one core.
std::string decode_bodies(const Year& year) {
  std::vector<std::vector<unsigned char>> bodies;
  for (int64_t h = 0; h < year_hours && bodies.size() < 600; h += 7) {
    auto body = duka::read_whole_file(year.feed / duka::tick_file_url("", symbol, slot_of(h)).substr(1));
    if (body) bodies.push_back(std::move(*body.value));
  }
  const auto start = Clock::now();
  uint64_t ticks = 0, bytes = 0;
  for (const auto& body : bodies) {
    auto raw = duka::lzma_unpack(body);
    if (!raw) return raw.error;
    auto decoded = duka::decode_tick_bi5(*raw.value, feed_point);
    if (!decoded) return decoded.error;
    ticks += decoded.value->size();
    bytes += body.size();
  }
  const double took = seconds_since(start);
  char text[256];
  std::snprintf(text, sizeof text, "%.2f M ticks/s a core (%zu bodies, %.2f bytes a tick packed)",
                ticks / took / 1e6, bodies.size(), static_cast<double>(bytes) / static_cast<double>(ticks));
  return text;
}

// Downloads the year into the cache with the workers, from a loopback feed serving the bodies.
std::string download_year(const Year& year, const std::filesystem::path& cache, uint32_t workers) {
  duka::testing::FeedServer feed;
  const std::filesystem::path bodies = year.feed;
  feed.fallback([bodies](const std::string& path) {
    auto body = duka::read_whole_file(bodies / path.substr(1));
    return body ? duka::testing::body_reply(*body.value) : duka::testing::status_reply(404);
  });
  DownloadQueue queue;
  duka::SchedulerSetup setup;
  setup.feed.base_url = feed.base_url();
  setup.feed.timeout = std::chrono::seconds(30);
  setup.feed.pause = [](std::chrono::milliseconds) {};
  setup.feed.now_unix = [] { return utc(2025, 6, 1); };
  std::mutex lock;
  std::vector<std::thread> threads;
  setup.start_thread = [&](std::function<void()> run) {
    std::lock_guard hold(lock);
    threads.emplace_back(std::move(run));
    return true;
  };
  const auto start = Clock::now();
  auto id = duka::enqueue_download(queue,
                                   {symbol, feed_point, year_start, year_start + (year_hours - 1) * 3600,
                                    cache.string(), workers, "ticks"},
                                   setup);
  if (!id) return id.error;
  while (queue.scheduler_running.load() && seconds_since(start) < 900)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const double took = seconds_since(start);
  const duka::JobStatus s = duka::job_statuses(queue).front();
  if (queue.scheduler_running.load()) {
    return "job " + std::to_string(s.id) + " stuck at " + s.status + " after 900 s";
  }
  for (std::thread& t : threads) t.join();
  char text[256];
  std::snprintf(text, sizeof text, "%s, %llu hours: %.0f hours/s, %.2f M ticks/s, %.1f MB/s, %zu connections",
                s.status.c_str(), static_cast<unsigned long long>(s.done_hours), s.done_hours / took,
                s.ticks / took / 1e6, s.bytes / took / 1e6, feed.connections());
  return text;
}

// Reads and decodes every hour file of the range with the cache's reader, counting the ticks in it.
uint64_t read_only(const std::filesystem::path& cache, int64_t from_ms, int64_t to_ms) {
  uint64_t n = 0;
  for (int64_t h = from_ms / 3'600'000 * 3600; h <= to_ms / 1000; h += 3600) {
    const duka::HourSlot s = duka::hour_slot_at(h);
    auto file = duka::read_tick_file(duka::tick_file_path(cache, symbol, s.year, s.month, s.day, s.hour));
    if (!file) continue;
    for (const duka::Tick& t : *file.value) {
      const int64_t ms = h * 1000 + t.ms;
      n += ms >= from_ms && ms <= to_ms ? 1 : 0;
    }
  }
  return n;
}

// Five years of cache over the downloaded one, for the long reconstruction: every hour file of the
// year linked (a hard link, a regular file to the readers) under the same date of the four years
// before it too, 29 February only in leap years.
constexpr int first_year = 2020;
constexpr int year_count = 5;

std::string link_years(const std::filesystem::path& cache, const std::filesystem::path& years) {
  std::error_code ec;
  uint64_t linked = 0;
  for (int64_t h = 0; h < year_hours; ++h) {
    const duka::HourSlot s = slot_of(h);
    const auto from = duka::tick_file_path(cache, symbol, s.year, s.month, s.day, s.hour);
    if (!std::filesystem::exists(from, ec)) continue;
    for (int y = first_year; y < first_year + year_count; ++y) {
      const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
      if (!leap && s.month == 1 && s.day == 29) continue;
      const auto to = duka::tick_file_path(years, symbol, y, s.month, s.day, s.hour);
      if (std::filesystem::exists(to, ec)) continue;
      std::filesystem::create_directories(to.parent_path());
      std::filesystem::create_hard_link(from, to, ec);
      if (ec) return "linking " + to.string() + ": " + ec.message();
      ++linked;
    }
  }
  return std::to_string(linked) + " hour files linked";
}

// 500 trades a year over the five years, at minute times, flat prices: only the walk is measured.
std::vector<TradeIn> five_year_trades() {
  std::mt19937_64 rng(2020);
  const int64_t from_s = utc(first_year, 1, 1), to_s = utc(first_year + year_count, 1, 1);
  std::uniform_int_distribution<int64_t> open_s(from_s, to_s - 5 * 86'400);
  std::uniform_int_distribution<int64_t> length_min(1, 3 * 1440);
  std::uniform_int_distribution<int> points(-40, 40);
  std::vector<TradeIn> trades;
  for (int k = 0; k < trade_count * year_count; ++k) {
    TradeIn t;
    t.ticket = k + 1;
    t.symbol = symbol;
    t.dir = k % 2 ? -1 : 1;
    t.volume = 0.5;
    t.open_ms = open_s(rng) / 60 * 60'000;
    t.close_ms = t.open_ms + length_min(rng) * 60'000;
    t.open_price = 1.08;
    t.close_price = 1.08 + points(rng) * 1e-4;
    t.pl = (t.close_price - t.open_price) * t.dir * t.volume * 100'000;
    trades.push_back(t);
  }
  return trades;
}

struct Span {
  int64_t first_open = INT64_MAX, last_close = INT64_MIN;
};

Span span_of(const std::vector<TradeIn>& trades) {
  Span s;
  for (const TradeIn& t : trades)
    s.first_open = std::min(s.first_open, t.open_ms), s.last_close = std::max(s.last_close, t.close_ms);
  return s;
}

std::string equity_line(const Result<EquityResult>& r) {
  if (!r.ok()) return r.error();
  char text[256];
  std::snprintf(text, sizeof text, "%llu steps, %zu points, max dd %.2f, quality %.2f",
                static_cast<unsigned long long>(r.value().bars), r.value().points.size(), r.value().max_eq_dd,
                r.value().quality_pct);
  return text;
}

// The answer's points as the answer holds them, in MiB.
double answer_mib(size_t points) {
  return static_cast<double>(points * sizeof(std::array<double, 3>)) / (1 << 20);
}

// One reconstruction beside its read-only anchor: time and memory.
struct Pair {
  const char* name = "";
  Figures anchor{}, recon{};
  size_t points = 0;
};

void print_pair(const Pair& p) {
  const double bound = 2 * p.anchor.peak_mib + answer_mib(p.points);
  std::printf(
      "%-24s %7.3f s beside %7.3f s read-only: %.2f x (goal 1.3 x); %.2f x in processor time; peak %.1f MiB "
      "beside 2 x %.1f MiB read-only + %.2f MiB answer = %.1f MiB%s\n",
      p.name, p.recon.wall, p.anchor.wall, p.recon.wall / p.anchor.wall, p.recon.cpu / p.anchor.cpu,
      p.recon.peak_mib, p.anchor.peak_mib, answer_mib(p.points), bound,
      p.recon.peak_mib <= bound ? "" : " (over)");
}

void print_load(const char* when) {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3)
    std::printf("machine load %s: %.2f %.2f %.2f (1, 5, 15 min) on %u cores\n", when, load[0], load[1],
                load[2], std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
  const bool only_reconstructions = argc > 2 && std::string(argv[2]) == "--reconstructions";
  const bool keep = argc > 1;
  const std::filesystem::path root =
      keep ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "lrv-history-bench";
  const std::filesystem::path cache = root / "cache";
  const std::filesystem::path years = root / "five-years";
  const std::filesystem::path appdata = root / "appdata";
  std::filesystem::create_directories(appdata / "MetaQuotes" / "Terminal" / "Common" / "Files");
  setenv("APPDATA", appdata.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  print_load("at the start");

  // The bodies are packed in a child, so that the encoders' memory stays out of the later phases'
  // figures; the parent then walks the same quotes again for the trades, finding the bodies made.
  phase("data: the year's bodies and day files", [&] {
    const Year made = make_year(root);
    char text[256];
    std::snprintf(text, sizeof text, "%llu open hours of %lld, %.1f M ticks, %.2f bytes a tick packed",
                  static_cast<unsigned long long>(made.open_hours), static_cast<long long>(year_hours),
                  made.ticks / 1e6, static_cast<double>(made.packed_bytes) / static_cast<double>(made.ticks));
    return std::string(text);
  });
  const Year year = make_year(root);

  const bool downloaded = std::filesystem::exists(cache / symbol);
  if (!only_reconstructions || !downloaded) {
    phase("decode: unpack + decode, one core", [&] { return decode_bodies(year); });
    for (uint32_t workers : {1u, 4u, 8u, 16u}) {
      std::filesystem::remove_all(cache);
      phase("download: " + std::to_string(workers) + " workers (feed included)",
            [&] { return download_year(year, cache, workers); });
    }
    // The files were just written; the first read also waits for their writing back.
    phase("ticks: first read after writing",
          [&] { return std::to_string(read_only(cache, year.first_open, year.last_close)) + " ticks"; });
  }

  Pair year_pair;
  year_pair.name = "ticks, a year";
  year_pair.anchor = phase(
      "ticks: read and decode only",
      [&] { return std::to_string(read_only(cache, year.first_open, year.last_close)) + " ticks"; }, 3);
  year_pair.recon = phase(
      "ticks: duka_reconstruct_ticks",
      [&] { return equity_line(duka_reconstruct_ticks(10'000, cache, year.trades)); }, 3);
  year_pair.points = duka_reconstruct_ticks(10'000, cache, year.trades).value().points.size();

  std::string opens_line;
  phase("ticks: duka_reconstruct_components_ticks", [&] {
    std::vector<std::vector<TradeIn>> components(component_count);
    for (size_t i = 0; i < year.trades.size(); ++i) components[i % component_count].push_back(year.trades[i]);
    auto r = duka_reconstruct_components_ticks(cache, components);
    if (!r.ok()) return r.error();
    return std::to_string(r.value().bars) + " steps, " + std::to_string(r.value().t_ms.size()) + " times, " +
           std::to_string(component_count) + " series";
  });
  {
    // Outside the timed phase: the opens of every hour file the walk reads, counted by inotify.
    std::vector<std::vector<TradeIn>> components(component_count);
    for (size_t i = 0; i < year.trades.size(); ++i) components[i % component_count].push_back(year.trades[i]);
    history::testing::FileOpens opens(cache);
    const bool ok = duka_reconstruct_components_ticks(cache, components).ok();
    const auto counted = opens.stop();
    uint64_t total = 0, most = 0;
    for (const auto& [file, n] : counted) total += n, most = std::max<uint64_t>(most, n);
    char text[256];
    std::snprintf(text, sizeof text,
                  "components from ticks: %llu opens beside %zu hour files opened (at most %llu a file)%s%s",
                  static_cast<unsigned long long>(total), counted.size(),
                  static_cast<unsigned long long>(most), ok ? "" : ", the walk failed",
                  opens.overflowed() ? ", events lost" : "");
    opens_line = text;
  }

  phase("five years: the cache linked", [&] { return link_years(cache, years); });
  const std::vector<TradeIn> long_trades = five_year_trades();
  const Span long_span = span_of(long_trades);
  Pair years_pair;
  years_pair.name = "ticks, five years";
  years_pair.anchor = phase(
      "five years: read and decode only",
      [&] { return std::to_string(read_only(years, long_span.first_open, long_span.last_close)) + " ticks"; },
      3);
  years_pair.recon = phase(
      "five years: duka_reconstruct_ticks",
      [&] { return equity_line(duka_reconstruct_ticks(10'000, years, long_trades)); }, 3);
  years_pair.points = duka_reconstruct_ticks(10'000, years, long_trades).value().points.size();

  phase("m1: duka_prepare_m1_cache", [&] {
    auto n = duka_prepare_m1_cache(year.m1,
                                   {{symbol, year.first_open - 172'800'000, year.last_close + 86'400'000}});
    return n.ok() ? std::to_string(n.value()) + " file" : n.error();
  });
  Pair m1_pair;
  m1_pair.name = "m1, a year";
  m1_pair.anchor = phase(
      "m1: read and decode only",
      [&] {
        M1CsvReader reader;
        std::string error;
        if (!read_m1_csv(feed_m1_dir() / m1_csv_name(symbol), reader, error)) return error;
        uint64_t rows = 0;
        for (; reader.current; parse_m1_csv(reader)) ++rows;
        return std::to_string(rows) + " bars";
      },
      7);
  // A twentieth of a second each: more rounds, for a steadier fastest one.
  m1_pair.recon = phase(
      "m1: reconstruct_equity",
      [&] { return equity_line(reconstruct_equity(10'000, year.trades, year.m1.string())); }, 7);
  m1_pair.points = reconstruct_equity(10'000, year.trades, year.m1.string()).value().points.size();

  std::printf("\n");
  for (const Pair& p : {year_pair, years_pair, m1_pair}) print_pair(p);
  std::printf("%s\n", opens_line.c_str());
  print_load("at the end");
  if (!keep) std::filesystem::remove_all(root);
  return 0;
}
