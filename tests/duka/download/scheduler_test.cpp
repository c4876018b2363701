/*
 * Runs download jobs from a queue against a local feed server and checks the status counters, the
 * cache files on disk and the requests the server logged. Most tests follow one path: give the
 * server its replies, make a temporary cache folder, build the harness on the server's address,
 * enqueue a job for a symbol and an hour range, wait for it to finish, then compare. Both ends of
 * a range are included, so t0 to t0 is one hour. Feed paths and cache paths count months from 0,
 * while error texts count them from 1. The harness is declared after the server and the folders,
 * so it is destroyed first, while both still exist.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <thread>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "tests/duka/bi5_fixtures.h"
#include "tests/duka/feed_server.h"
#include "tests/duka/scheduler_harness.h"
#include "tests/support/temp_folder.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;
using lrv::testing::TempFolder;

namespace {

const int64_t t0 = utc(2024, 3, 5, 10);  // 5 March 2024 10:00 UTC

// Ten ticks packed as one hour file. The static is built on the first call and then shared, so
// expected totals are simply 10 ticks per fetched hour.
const std::vector<unsigned char>& tick_body() {
  static const auto body = lzma_pack(tick_bytes(synthetic_ticks(10, 108000)));
  return body;
}

// Fields run time in seconds, open, close, low, high, volume. The middle candle is flat with zero
// volume, so a day served from this body yields two bars, not three.
const std::vector<unsigned char>& candle_body() {
  static const auto body = lzma_pack(candle_bytes(
      {{0, 100, 101, 99, 102, 1.0f}, {60, 101, 101, 101, 101, 0.0f}, {120, 101, 103, 100, 104, 2.0f}}));
  return body;
}

// Every tick hour and candle day has data, answered after `delay_ms`.
void serve_everything(FeedServer& feed, int delay_ms = 0) {
  // The delay is captured by value because the handler outlives this call. Tests that must act
  // while a job is running pass a delay to keep it busy long enough.
  feed.fallback([delay_ms](const std::string& path) {
    Reply r = body_reply(path.ends_with("h_ticks.bi5") ? tick_body() : candle_body());
    r.delay_ms = delay_ms;
    return r;
  });
}

std::size_t requests_for(const FeedServer& feed, const std::string& symbol) {
  std::size_t n = 0;
  // rfind with position 0 is a starts-with test. The slashes on both sides keep one symbol from
  // matching another that merely begins with the same letters.
  for (const auto& p : feed.requests()) n += p.rfind("/" + symbol + "/", 0) == 0 ? 1 : 0;
  return n;
}

std::size_t first_request_of(const FeedServer& feed, const std::string& symbol) {
  const auto log = feed.requests();
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].rfind("/" + symbol + "/", 0) == 0) return i;
  // With no request for the symbol the result is the log size, which compares as later than any
  // real request.
  return log.size();
}

}  // namespace

// Six hours, 10 to 15, are shared by three workers; 6 x 10 ticks gives 60, and the byte counter is
// the packed size received, not the unpacked one.
TEST(Scheduler, DownloadsEveryHourIntoTheCache) {
  FeedServer feed;
  serve_everything(feed);
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  const auto id = h.enqueue(h.request("EURUSD", t0, t0 + 5 * 3600, cache.path(), "ticks", 3));
  const auto s = h.wait_finished(id);
  EXPECT_EQ(s.status, "done");
  EXPECT_EQ(s.total_hours, 6u);
  EXPECT_EQ(s.done_hours, 6u);
  EXPECT_EQ(s.ticks, 60u);
  EXPECT_EQ(s.bytes, 6 * tick_body().size());
  EXPECT_EQ(s.cur_unix, t0 + 5 * 3600);
  EXPECT_EQ(s.error, "");
  for (int hour = 10; hour <= 15; ++hour) {
    auto ticks = read_tick_file(tick_file_path(cache.path(), "EURUSD", 2024, 2, 5, hour));
    ASSERT_TRUE(ticks) << ticks.error;
    ASSERT_EQ(ticks.value->size(), 10u);
    // Raw prices are whole points of 1e-5 and the synthetic ask lies two points above the bid,
    // hence a spread of 2e-5.
    EXPECT_NEAR((*ticks.value)[0].ask - (*ticks.value)[0].bid, 2e-5, 1e-12);
  }
  EXPECT_EQ(feed.count("/EURUSD/2024/02/05/13h_ticks.bi5"), 1u);
  h.wait_idle();
}

// Connections are bounded by the worker count, not by the number of slots: a worker opening a new
// connection per hour would make 744 of them here.
TEST(Scheduler, EachWorkerKeepsItsConnection) {
  FeedServer feed;
  serve_everything(feed);
  for (uint32_t workers : {1u, 6u, 16u}) {
    SCOPED_TRACE(workers);
    TempFolder cache;
    SchedulerHarness h(feed.base_url());
    // The server is shared by all three rounds and its connection count only grows, so each round
    // is measured against its own starting value.
    const std::size_t before = feed.connections();
    // A month of hours.
    const auto id =
        h.enqueue(h.request("EURUSD", utc(2024, 3, 1), utc(2024, 3, 31, 23), cache.path(), "ticks", workers));
    // 31 days x 24 hours = 744, since the range ends with 23:00 on the last day.
    EXPECT_EQ(h.wait_finished(id).done_hours, 744u);
    EXPECT_LE(feed.connections() - before, workers);
    h.wait_idle();
  }
}

TEST(Scheduler, NoDataIsAnEmptyFileAndIsNotFetchedAgain) {
  FeedServer feed;  // every path answers 404
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  const auto id = h.enqueue(h.request("EURUSD", t0, t0 + 3600, cache.path()));
  const auto s = h.wait_finished(id);
  EXPECT_EQ(s.status, "done");
  EXPECT_EQ(s.done_hours, 2u);
  EXPECT_EQ(s.ticks, 0u);
  EXPECT_EQ(s.bytes, 0u);
  EXPECT_EQ(s.cached_hours, 0u);
  const auto path = tick_file_path(cache.path(), "EURUSD", 2024, 2, 5, 10);
  // A 404 still leaves a file without ticks. That file is what tells the second run that the hour
  // was already asked for.
  EXPECT_EQ(std::filesystem::file_size(path), 4u);
  // Waiting for the scheduler to go idle separates the two runs, so the second job starts on a
  // settled cache.
  h.wait_idle();
  const auto again = h.enqueue(h.request("EURUSD", t0, t0 + 3600, cache.path()));
  EXPECT_EQ(h.wait_finished(again).status, "done");
  EXPECT_EQ(feed.requests().size(), 2u);  // the rerun asked for nothing
  EXPECT_EQ(h.status(again).done_hours, 2u);
  EXPECT_EQ(h.status(again).cached_hours, 0u);  // what is cached holds no tick either
}

// The cache starts with hour 10 empty, hour 11 holding one tick and hour 12 missing. All three
// count as done, only hour 11 as cached, and only hour 12 is requested.
TEST(Scheduler, SlotsFoundInTheCacheCountAsCachedOnlyWhenTheyHoldData) {
  FeedServer feed;
  serve_everything(feed);
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  // write_tick_file returns an error on failure, so a false result means the file was written.
  ASSERT_FALSE(write_tick_file(tick_file_path(cache.path(), "EURUSD", 2024, 2, 5, 10), {}));
  ASSERT_FALSE(
      write_tick_file(tick_file_path(cache.path(), "EURUSD", 2024, 2, 5, 11), {Tick{1.1, 1.2, 0, 1, 1}}));
  const auto id = h.enqueue(h.request("EURUSD", t0, t0 + 2 * 3600, cache.path()));
  const auto s = h.wait_finished(id);
  EXPECT_EQ(s.status, "done");
  EXPECT_EQ(s.done_hours, 3u);
  EXPECT_EQ(s.cached_hours, 1u);  // the empty hour held nothing
  EXPECT_EQ(s.ticks, 10u);        // only the hour fetched
  EXPECT_EQ(feed.requests().size(), 1u);
  h.wait_idle();
  const auto again = h.enqueue(h.request("EURUSD", t0, t0 + 2 * 3600, cache.path()));
  const auto rerun = h.wait_finished(again);
  EXPECT_EQ(rerun.ticks, 0u);
  // Hour 12 was stored by the first run, so hours 11 and 12 now hold data. Nothing is fetched,
  // which leaves the new job's tick count at 0.
  EXPECT_EQ(rerun.cached_hours, 2u);
  h.wait_idle();
}

// Each case fails a single slot and expects the slot's own time before the cause: date and hour
// for ticks, date alone for m1.
TEST(Scheduler, SlotFailuresAreRecordedWithTheirPrefix) {
  struct Case {
    const char* name;
    Reply reply;
    std::string kind;
    std::string error;  // a prefix when it ends with "..."
  };
  // Raw ticks list time, ask, bid, and tick numbers in the errors start at 0. The sizes 21 and 25
  // are one byte over a whole record. The two oversized bodies are whole multiples of 20 and 24,
  // so the record size check would let them through and only the unpacking limit can reject them;
  // the day body has 1441 records, one more than the minutes in a day.
  const Case cases[] = {
      {"HTTP 500", status_reply(500), "ticks", "2024-03-5 13h: HTTP 500"},
      {"garbage body", body_reply({'n', 'o', 'p', 'e', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "ticks",
       "2024-03-5 13h: lzma: ..."},
      {"odd record size", body_reply(lzma_pack(std::vector<unsigned char>(21))), "ticks",
       "2024-03-5 13h: bi5 size 21 not multiple of 20"},
      {"day rate limited", status_reply(429), "m1", "2024-03-5: rate limited (429) after 6 attempts"},
      {"day HTTP 500", status_reply(500), "m1", "2024-03-5: HTTP 500"},
      {"tick at price 0",
       body_reply(lzma_pack(tick_bytes({{0, 108002, 108000, 1, 1}, {5, 108002, 0, 1, 1}}))), "ticks",
       "2024-03-5 13h: bi5 tick 1 has a price of 0"},
      {"ask below bid", body_reply(lzma_pack(tick_bytes({{0, 107999, 108000, 1, 1}}))), "ticks",
       "2024-03-5 13h: bi5 tick 0 has its ask below its bid"},
      {"day odd record size", body_reply(lzma_pack(std::vector<unsigned char>(25))), "m1",
       "2024-03-5: candle bi5 size 25 not multiple of 24"},
      // Bodies that unpack to more than a real hour or day can hold.
      {"hour bomb", body_reply(lzma_pack(std::vector<unsigned char>(20 * 500'000))), "ticks",
       "2024-03-5 13h: lzma: unpacked data exceeds the limit"},
      {"day bomb", body_reply(lzma_pack(std::vector<unsigned char>(24 * 1441))), "m1",
       "2024-03-5: lzma: unpacked data exceeds the limit"},
  };
  for (const auto& c : cases) {
    FeedServer feed;
    TempFolder cache;
    SchedulerHarness h(feed.base_url());
    // One reply is scripted for the path. The 429 case relies on it being repeated, as its error
    // text counts six attempts.
    feed.script(
        c.kind == "m1" ? "/EURUSD/2024/02/05/BID_candles_min_1.bi5" : "/EURUSD/2024/02/05/13h_ticks.bi5",
        {c.reply});
    const int64_t at = c.kind == "m1" ? utc(2024, 3, 5) : utc(2024, 3, 5, 13);
    const auto id = h.enqueue(h.request("EURUSD", at, at, cache.path(), c.kind));
    const auto s = h.wait_finished(id);
    EXPECT_EQ(s.status, "error") << c.name;
    // A failed slot counts as done too: done means dealt with, and the status and error tell how
    // it went.
    EXPECT_EQ(s.done_hours, 1u) << c.name;
    if (c.error.ends_with("...")) {
      // The three dots are cut off and the rest must open the error, so the "lzma: ..." case
      // accepts any decoder message after "2024-03-5 13h: lzma: ".
      EXPECT_EQ(s.error.rfind(c.error.substr(0, c.error.size() - 3), 0), 0u) << c.name << ": " << s.error;
    } else {
      EXPECT_EQ(s.error, c.error) << c.name;
    }
    // Unlike a 404, a failure must leave no file, or a later run would take the hour for one
    // without data and skip it.
    EXPECT_FALSE(std::filesystem::exists(cache.path() / "EURUSD/2024/02/05/13.fxtick")) << c.name;
    h.wait_idle();
  }
}

// Hours 10 to 13 all fail. The job still walks through every slot instead of giving up at the
// first error, and each failure overwrites the error text before it.
TEST(Scheduler, EverySlotFailingEndsInErrorWithTheLastText) {
  FeedServer feed;
  feed.fallback([](const std::string&) { return status_reply(500); });
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  const auto id = h.enqueue(h.request("EURUSD", t0, t0 + 3 * 3600, cache.path()));
  const auto s = h.wait_finished(id);
  EXPECT_EQ(s.status, "error");
  EXPECT_EQ(s.done_hours, s.total_hours);
  EXPECT_EQ(s.failed_hours, s.total_hours);
  EXPECT_EQ(s.error, "2024-03-5 13h: HTTP 500");  // one worker: the last slot fails last
  h.wait_idle();
}

// The range crosses 29 February of a leap year, so it covers three days: 28 and 29 February and 1
// March.
TEST(Scheduler, CandleJobCountsDaysAndWritesDayFiles) {
  FeedServer feed;
  serve_everything(feed, 30);
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  // Holding the scheduler keeps the job pending, so the total can be read before the job starts.
  h.hold();
  const auto id = h.enqueue(h.request("EURUSD", utc(2024, 2, 28), utc(2024, 3, 1), cache.path(), "m1"));
  // Two full days are 48 hours, plus the included last hour makes 49. Once the job starts, the
  // total is replaced by the number of days, 3.
  EXPECT_EQ(h.status(id).total_hours, 49u);  // hours while pending
  h.release();
  const auto running = h.wait_for(id, [](const JobStatus& s) { return s.status != "pending"; });
  EXPECT_EQ(running.total_hours, 3u);
  const auto s = h.wait_finished(id);
  EXPECT_EQ(s.status, "done");
  EXPECT_EQ(s.done_hours, 3u);
  EXPECT_EQ(s.ticks, 6u);  // the flat candle without volume is skipped
  // Months count from 0 here, so {1, 28} is 28 February and {2, 1} is 1 March.
  for (auto [m, d] : {std::pair{1, 28}, {1, 29}, {2, 1}}) {
    auto bars = read_m1_day_file(m1_day_file_path(cache.path(), "EURUSD", 2024, m, d));
    ASSERT_TRUE(bars) << bars.error;
    ASSERT_EQ(bars.value->size(), 2u);
    // The second bar is the candle at 120 seconds, stored in milliseconds; its high of 104 points
    // becomes 104e-5.
    EXPECT_EQ((*bars.value)[1].ms, 120000u);
    EXPECT_DOUBLE_EQ((*bars.value)[1].high, 104e-5);
  }
  EXPECT_EQ(feed.count("/EURUSD/2024/01/29/BID_candles_min_1.bi5"), 1u);
  h.wait_idle();
}

// Four workers compete for two hours. Exactly two requests show that no slot is handed out twice
// and that the surplus workers end without work.
TEST(Scheduler, MoreWorkersThanSlots) {
  FeedServer feed;
  serve_everything(feed);
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  const auto id = h.enqueue(h.request("EURUSD", t0, t0 + 3600, cache.path(), "ticks", 4));
  const auto s = h.wait_finished(id);
  EXPECT_EQ(s.status, "done");
  EXPECT_EQ(s.done_hours, 2u);
  EXPECT_EQ(feed.requests().size(), 2u);
  h.wait_idle();
}

TEST(Scheduler, CancelStopsTheRunningJobAndTheQueueGoesOn) {
  FeedServer feed;
  serve_everything(feed, 40);
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  // 100 hours at 40 ms each over two workers take about two seconds, which leaves ample time to
  // cancel midway.
  const auto a = h.enqueue(h.request("EURUSD", t0, t0 + 99 * 3600, cache.path(), "ticks", 2));
  const auto b = h.enqueue(h.request("GBPUSD", t0, t0 + 3600, cache.path(), "ticks", 2));
  h.wait_for(a, [](const JobStatus& s) { return s.done_hours >= 4; });
  h.queue.cancel_current.store(true);  // what "duka_cancel" does
  const auto sa = h.wait_finished(a);
  EXPECT_EQ(sa.status, "stopped");
  EXPECT_LT(sa.done_hours, sa.total_hours);
  // Every slot handed out was finished, but those whose transfer the cancel cut short.
  EXPECT_GE(requests_for(feed, "EURUSD"), sa.done_hours);
  // Each of the two workers can have at most one transfer cut short, a request that was logged but
  // never counted as done.
  EXPECT_LE(requests_for(feed, "EURUSD"), sa.done_hours + 2);
  // The cancel applies to the running job only; were the flag still up when the next job began,
  // that one would stop as well.
  const auto sb = h.wait_finished(b);
  EXPECT_EQ(sb.status, "done");
  EXPECT_EQ(sb.done_hours, 2u);
  h.wait_idle();
}

TEST(Scheduler, CancelEndsATransferInFlightAtOnce) {
  FeedServer feed;
  feed.fallback([](const std::string&) { return Reply{200, {}, Reply::Action::hang, 0, {}}; });
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  // With a timeout this long, a job that ends soon can only have been ended by the cancel. It is
  // set before the enqueue so that the job runs with it.
  h.setup.feed.timeout = std::chrono::minutes(10);
  const auto id = h.enqueue(h.request("EURUSD", t0, t0 + 3600, cache.path()));
  while (feed.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The loop above waits until the server has logged the request, so the cancel hits an open
  // transfer and not a job that has yet to ask.
  h.queue.cancel_current.store(true);
  const auto s = h.wait_finished(id);
  EXPECT_EQ(s.status, "stopped");
  // The slot cut short is neither done nor failed, and no retry followed it.
  EXPECT_EQ(s.done_hours, 0u);
  EXPECT_EQ(s.failed_hours, 0u);
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(feed.requests().size(), 1u);
  h.wait_idle();
}

// A cancel flag left over from an idle time must be dropped before the job starts, or that job
// would end as "stopped" without a user having asked for it.
TEST(Scheduler, CancelGivenWhileNoJobRunsDoesNotStopTheNextJob) {
  FeedServer feed;
  serve_everything(feed);
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  h.queue.cancel_current.store(true);
  const auto id = h.enqueue(h.request("EURUSD", t0, t0 + 3600, cache.path()));
  EXPECT_EQ(h.wait_finished(id).status, "done");
  h.wait_idle();
}

TEST(Scheduler, CancelAllEndsTheRunningAndThePendingJobs) {
  FeedServer feed;
  serve_everything(feed, 40);
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  const auto a = h.enqueue(h.request("EURUSD", t0, t0 + 99 * 3600, cache.path()));
  const auto b = h.enqueue(h.request("GBPUSD", t0, t0 + 3600, cache.path()));
  const auto c = h.enqueue(h.request("USDJPY", t0, t0 + 3600, cache.path()));
  h.wait_for(a, [](const JobStatus& s) { return s.done_hours >= 2; });
  // cancel_all is raised first. In the reverse order the scheduler could see cancel_current alone,
  // end the first job as "stopped" and go on to the second.
  h.queue.cancel_all.store(true);  // what "duka_cancel_all" does
  h.queue.cancel_current.store(true);
  for (auto id : {a, b, c}) EXPECT_EQ(h.wait_finished(id).status, "cancelled") << id;
  h.wait_idle();
  // The flag has to be down again once the scheduler is idle, and the job enqueued below then runs
  // normally.
  EXPECT_FALSE(h.queue.cancel_all.load());
  EXPECT_EQ(requests_for(feed, "GBPUSD") + requests_for(feed, "USDJPY"), 0u);
  const auto d = h.enqueue(h.request("AUDUSD", t0, t0 + 3600, cache.path()));
  EXPECT_EQ(h.wait_finished(d).status, "done");
  // The first scheduler ended after the cancel, so the last enqueue had to start a second one.
  EXPECT_EQ(h.scheduler_starts, 2);
  h.wait_idle();
}

// Both flags are raised with no scheduler to consume them. The one started by the enqueue must
// discard them rather than cancel the job it was started for.
TEST(Scheduler, CancelAllWithoutASchedulerDoesNotCancelTheNextJob) {
  FeedServer feed;
  serve_everything(feed);
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  h.queue.cancel_all.store(true);
  h.queue.cancel_current.store(true);
  const auto id = h.enqueue(h.request("EURUSD", t0, t0 + 3600, cache.path()));
  EXPECT_EQ(h.wait_finished(id).status, "done");
  h.wait_idle();
}

TEST(Scheduler, ReorderWhileRunningChangesWhatRunsNext) {
  FeedServer feed;
  serve_everything(feed, 20);
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  const auto a = h.enqueue(h.request("EURUSD", t0, t0 + 9 * 3600, cache.path()));
  const auto b = h.enqueue(h.request("GBPUSD", t0, t0 + 3600, cache.path()));
  const auto c = h.enqueue(h.request("USDJPY", t0, t0 + 3600, cache.path()));
  // The reorder must come after the first job has started, otherwise the job moved to the front
  // could run before it. Ten hours at 20 ms each keep it running meanwhile.
  h.wait_for(a, [](const JobStatus& s) { return s.status == "running"; });
  EXPECT_TRUE(reorder_job(h.queue, c, 0));
  for (auto id : {a, b, c}) EXPECT_EQ(h.wait_finished(id).status, "done");
  EXPECT_LT(first_request_of(feed, "USDJPY"), first_request_of(feed, "GBPUSD"));
  EXPECT_EQ(h.status(a).done_hours, 10u);  // moving the running job's neighbours left it alone
  h.wait_idle();
}

// If the cancel lands after 4 of 20 hours, for example, the job holds 40 ticks; the resumed run
// adds 160 for the other 16 and ends at 200. Hours already in the cache add no ticks a second
// time.
TEST(Scheduler, ResumeFetchesOnlyWhatIsMissingAndKeepsCounters) {
  FeedServer feed;
  serve_everything(feed, 30);
  TempFolder cache;
  SchedulerHarness h(feed.base_url());
  const auto id = h.enqueue(h.request("EURUSD", t0, t0 + 19 * 3600, cache.path()));
  h.wait_for(id, [](const JobStatus& s) { return s.done_hours >= 3; });
  h.queue.cancel_current.store(true);
  const auto stopped = h.wait_finished(id);
  ASSERT_EQ(stopped.status, "stopped");
  // The stopped run must be over completely before the same job is resumed.
  h.wait_idle();
  EXPECT_TRUE(h.resume(id, cache.path()));
  const auto s = h.wait_finished(id);
  EXPECT_EQ(s.status, "done");
  EXPECT_EQ(s.done_hours, 20u);
  EXPECT_EQ(s.ticks, 200u);  // the old run's ticks plus the new run's
  // Only a slot whose transfer the cancel cut short is asked for twice.
  EXPECT_GE(feed.requests().size(), 20u);
  EXPECT_LE(feed.requests().size(), 21u);
  EXPECT_FALSE(h.resume(id, cache.path()));  // done
  h.wait_idle();
}

// The second job joins while the first is running, so the same scheduler serves both. The folder
// must therefore come from the job and not from the scheduler's start.
TEST(Scheduler, EachJobWritesIntoItsOwnFolder) {
  FeedServer feed;
  serve_everything(feed, 20);
  TempFolder first, second;
  SchedulerHarness h(feed.base_url());
  const auto a = h.enqueue(h.request("EURUSD", t0, t0 + 5 * 3600, first.path()));
  h.wait_for(a, [](const JobStatus& s) { return s.status == "running"; });
  const auto b = h.enqueue(h.request("GBPUSD", t0, t0, second.path()));
  EXPECT_EQ(h.wait_finished(b).status, "done");
  EXPECT_EQ(h.scheduler_starts, 1);
  EXPECT_TRUE(std::filesystem::exists(tick_file_path(second.path(), "GBPUSD", 2024, 2, 5, 10)));
  EXPECT_FALSE(std::filesystem::exists(first.path() / "GBPUSD"));
  h.wait_idle();
}

TEST(Scheduler, AFailedCacheWriteCountsAsAFailedSlot) {
  FeedServer feed;
  serve_everything(feed);
  TempFolder cache;
  // A plain file takes the name of the symbol's folder, so the download succeeds but no path below
  // it can be created. The temporary stream closes at the end of this statement.
  std::ofstream(cache.path() / "EURUSD") << "not a folder";
  SchedulerHarness h(feed.base_url());
  const auto id = h.enqueue(h.request("EURUSD", t0, t0, cache.path()));
  const auto s = h.wait_finished(id);
  EXPECT_EQ(s.status, "error");
  EXPECT_EQ(s.error, "2024-03-5 10h: Not a directory (os error 20)");
  // Ticks are counted only once they are stored; the ten that were fetched here do not show up.
  EXPECT_EQ(s.ticks, 0u);
  h.wait_idle();
}

// Something other than a regular file sits at the slot's cache path. The job must report it with
// the path and the system's error text, leave it in place and spend no request on it. The numbers
// in the texts are Linux error codes.
TEST(Scheduler, AnHourNameHoldingNoFileIsAnHourThatCannotBeWritten) {
  FeedServer feed;
  serve_everything(feed);
  // The link's target lies outside the cache and is a valid tick file, so the link case fails
  // because it is a link, not because of what it points to.
  TempFolder outside;
  const auto good = outside.path() / "10.fxtick";
  ASSERT_FALSE(write_tick_file(good, {Tick{1.1, 1.2, 0, 1, 1}}));
  struct Case {
    const char* what;
    const char* kind;
    std::function<void(const std::filesystem::path&)> make;
    const char* text;
  };
  const Case cases[] = {
      {"an empty folder", "ticks", [](const auto& p) { std::filesystem::create_directories(p); },
       "Is a directory (os error 21)"},
      {"a folder holding a file", "ticks",
       [](const auto& p) {
         std::filesystem::create_directories(p);
         std::ofstream(p / "notes.txt") << "mine";
       },
       "Is a directory (os error 21)"},
      {"a link to a cache file", "ticks",
       [&good](const auto& p) {
         std::filesystem::create_directories(p.parent_path());
         std::filesystem::create_symlink(good, p);
       },
       "Too many levels of symbolic links (os error 40)"},
      {"a FIFO", "ticks",
       [](const auto& p) {
         std::filesystem::create_directories(p.parent_path());
         // A failed ASSERT returns only from this lambda, which is allowed because the lambda
         // returns void.
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       },
       "Invalid argument (os error 22)"},
      {"a folder at a day's name", "m1", [](const auto& p) { std::filesystem::create_directories(p); },
       "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder cache;
    const bool m1 = std::string(c.kind) == "m1";
    const auto path = m1 ? m1_day_file_path(cache.path(), "EURUSD", 2024, 2, 5)
                         : tick_file_path(cache.path(), "EURUSD", 2024, 2, 5, 10);
    c.make(path);
    // symlink_status looks at the entry itself without following it, so a link replaced by a
    // regular file would be noticed.
    const auto before = std::filesystem::symlink_status(path).type();
    // The server and its log are shared by all cases, so the check compares with the count before
    // this job.
    const std::size_t asked = feed.requests().size();
    SchedulerHarness h(feed.base_url());
    const auto s = h.wait_finished(h.enqueue(h.request("EURUSD", t0, t0, cache.path(), c.kind)));
    EXPECT_EQ(s.status, "error");
    EXPECT_EQ(s.error, std::string(m1 ? "2024-03-5: " : "2024-03-5 10h: ") + path.string() + ": " + c.text);
    EXPECT_EQ(s.cached_hours, 0u);
    EXPECT_EQ(feed.requests().size(), asked);  // nothing asked for a slot that cannot be written
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);  // the user's entry stands
    h.wait_idle();
  }
  // The link's target must survive as well as the link.
  EXPECT_TRUE(std::filesystem::exists(good));
}

// Plain http to a host that is not loopback is refused when the client is built, before any slot
// is tried. The job must still reach a final status, or its waiter would never return.
TEST(Scheduler, AClientThatCannotBeBuiltEndsThePendingJobs) {
  SchedulerHarness h("http://example.com/datafeed");
  const auto a = h.enqueue(h.request("EURUSD", t0, t0, "/nowhere"));
  const auto s = h.wait_finished(a);
  EXPECT_EQ(s.status, "error");
  EXPECT_EQ(s.error,
            "feed address must be https (plain http only to a loopback host): http://example.com/datafeed");
  h.wait_idle();
  EXPECT_FALSE(h.queue.scheduler_running.load());
}

TEST(Scheduler, ASchedulerThreadThatCannotStartFailsTheEnqueue) {
  SchedulerHarness h("http://127.0.0.1:1/datafeed");
  // The replacement reports failure and never runs the function it is given, so no scheduler
  // exists and the address above is not contacted.
  h.setup.start_thread = [](std::function<void()>) { return false; };
  // enqueue_download is called directly because this test needs the error it returns.
  auto id = enqueue_download(h.queue, h.request("EURUSD", t0, t0, "/nowhere"), h.setup);
  EXPECT_EQ(id.error, "cannot start the download scheduler thread");
  // No thread exists that could lower the flag later, so the failed enqueue has to do it.
  EXPECT_FALSE(h.queue.scheduler_running.load());
  // The job stays in the list with the same error, so a status query shows it as failed and not as
  // pending forever.
  const auto s = job_statuses(h.queue).at(0);
  EXPECT_EQ(s.status, "error");
  EXPECT_EQ(s.error, "cannot start the download scheduler thread");
}
