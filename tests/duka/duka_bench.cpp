// Prints decode throughput of .bi5 tick files and the end-to-end download
// throughput of one year of synthetic hours from a loopback feed.
// Run by hand: build-*/tests/duka/duka_bench [ticks-per-hour] [workers]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bi5_fixtures.h"
#include "duka/bi5.h"
#include "feed_server.h"
#include "scheduler_harness.h"
#include "tests/support/temp_folder.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;
using lrv::testing::TempFolder;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void bench_decode(std::size_t ticks_per_hour) {
  const auto raw = tick_bytes(synthetic_ticks(ticks_per_hour, 108000));
  const auto body = lzma_pack(raw);
  const int rounds = 300;
  std::size_t ticks = 0;
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    auto unpacked = lzma_unpack(body);
    auto decoded = decode_tick_bi5(*unpacked.value, 1e5);
    ticks += decoded.value->size();
  }
  const double with_lzma = seconds_since(start);
  start = Clock::now();
  for (int i = 0; i < rounds * 10; ++i) ticks += decode_tick_bi5(raw, 1e5).value->size();
  const double records_only = seconds_since(start);
  std::printf("decode, one core: %zu ticks per hour file, %zu bytes packed\n", ticks_per_hour, body.size());
  std::printf("  unpack + decode: %.0f ticks/s (%.0f files/s)\n", rounds * ticks_per_hour / with_lzma,
              rounds / with_lzma);
  std::printf("  decode only:     %.0f ticks/s (%zu ticks in all)\n",
              rounds * 10 * ticks_per_hour / records_only, ticks);
}

void bench_download(std::size_t ticks_per_hour, uint32_t workers) {
  const auto body = lzma_pack(tick_bytes(synthetic_ticks(ticks_per_hour, 108000)));
  FeedServer feed;
  feed.fallback([&body](const std::string&) { return body_reply(body); });
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  h.setup.feed.now_unix = [] { return utc(2025, 6, 1); };
  const auto start = Clock::now();
  const auto id =
      h.enqueue(h.request("EURUSD", utc(2024, 1, 1), utc(2024, 12, 31, 23), cache.path(), "ticks", workers));
  const auto s = h.wait_finished(id);
  const double took = seconds_since(start);
  h.wait_idle();
  std::printf("download, %u workers: %s, %llu hours in %.2f s\n", workers, s.status.c_str(),
              static_cast<unsigned long long>(s.done_hours), took);
  std::printf("  %.0f hours/s, %.0f ticks/s, %.1f MB/s of feed bodies\n", s.done_hours / took, s.ticks / took,
              s.bytes / took / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t ticks_per_hour = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3000;
  const auto workers = static_cast<uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 8);
  bench_decode(ticks_per_hour);
  bench_download(ticks_per_hour, workers);
  return 0;
}
