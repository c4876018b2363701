// Downloads from the loopback feed answering as the real one does: weekends, the newest hours,
// throttling, refusals and the instruments' own price scales.
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>

#include "duka/cache/cache_check.h"
#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/cache/coverage.h"
#include "duka/calendar/slots.h"
#include "tests/duka/bi5_fixtures.h"
#include "tests/duka/feed_server.h"
#include "tests/duka/scheduler_harness.h"
#include "tests/support/temp_folder.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;
using lrv::testing::TempFolder;

namespace {

// Wednesday 29 May 2024 12:30 UTC.
const int64_t wednesday = utc(2024, 5, 29, 12, 30);

std::filesystem::path hour_file(const TempFolder& cache, const std::string& symbol, int64_t at) {
  const auto s = hour_range(at, at)[0];
  return tick_file_path(cache.path(), symbol, s.year, s.month, s.day, s.hour);
}

uint64_t file_size_or_zero(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

void write_empty_file(const std::filesystem::path& path, int64_t mtime) {
  ASSERT_FALSE(write_tick_file(path, {}));
  const utimbuf times{static_cast<time_t>(mtime), static_cast<time_t>(mtime)};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// The loopback feed as the real one on Wednesday 29 May 2024 12:30 UTC, a cache and a scheduler
// on the same clock.
class RealFeedDownload : public ::testing::Test {
 protected:
  RealFeedDownload() : h(feed.base_url()) {
    feed.behave_as_real_feed(RealFeed(wednesday));
    h.setup.feed.now_unix = [] { return wednesday; };
  }
  // The feed with Monday 27 May 2024 a holiday: its hours, 15:00 among them, answer empty.
  void serve_holiday() {
    RealFeed holiday(wednesday);
    holiday.holidays = {utc(2024, 5, 27)};
    feed.behave_as_real_feed(holiday);
  }
  const int64_t hour = utc(2024, 5, 27, 15);
  const std::string path = "/EURUSD/2024/04/27/15h_ticks.bi5";
  JobStatus run(const std::string& symbol, int64_t from, int64_t to, const std::string& kind = "ticks",
                uint32_t threads = 1) {
    return h.wait_finished(h.enqueue(h.request(symbol, from, to, cache.path(), kind, threads)));
  }
  FeedServer feed;
  TempFolder cache;
  SchedulerHarness h;
};

}  // namespace

TEST_F(RealFeedDownload, AWeekendDownloadsAsHoursWithoutData) {
  // Friday 24 May 20:00 to Monday 27 May 01:59: open only on Friday until 22:00 and from Sunday 22:00.
  const int64_t from = utc(2024, 5, 24, 20), to = utc(2024, 5, 27, 1, 59, 59);
  const auto id = h.enqueue(h.request("EURUSD", from, to, cache.path(), "ticks", 4));
  const auto s = h.wait_finished(id);
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.failed_hours, 0u);
  EXPECT_EQ(s.total_hours, 54u);
  EXPECT_EQ(s.done_hours, 54u);
  EXPECT_EQ(s.ticks, 6u * 3);
  int open = 0, closed = 0;
  for (int64_t t = from; t <= to; t += 3600) {
    const auto size = file_size_or_zero(hour_file(cache, "EURUSD", t));
    (size == 4 ? closed : open) += 1;
    EXPECT_GE(size, 4u) << t;
  }
  EXPECT_EQ(open, 6);
  EXPECT_EQ(closed, 48);
  // A second run finds every hour in the cache and asks the feed nothing.
  h.wait_idle();
  const auto asked = feed.requests().size();
  const auto again = run("EURUSD", from, to);
  EXPECT_EQ(again.status, "done");
  EXPECT_EQ(feed.requests().size(), asked);
}

TEST_F(RealFeedDownload, AWeekendDayOfCandlesIsADayWithoutData) {
  const auto s = run("EURUSD", utc(2024, 5, 24), utc(2024, 5, 27), "m1");
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.done_hours, 4u);
  EXPECT_EQ(s.ticks, 2u * 3);  // Friday, Sunday from its open, and Monday
  EXPECT_EQ(file_size_or_zero(m1_day_file_path(cache.path(), "EURUSD", 2024, 4, 25)), 4u);
}

TEST_F(RealFeedDownload, EachGroupCachesTheRealPrice) {
  const int64_t hour = utc(2024, 5, 28, 15);  // a Tuesday hour that every group trades
  for (const auto& i : real_instruments()) {
    auto request = h.request(i.name, hour, hour, cache.path());
    request.point = i.point;
    const auto s = h.wait_finished(h.enqueue(request));
    EXPECT_EQ(s.status, "done") << i.name << ": " << s.error;
    const auto ticks = read_tick_file(hour_file(cache, i.name, hour));
    ASSERT_TRUE(ticks) << i.name << ": " << ticks.error;
    ASSERT_EQ(ticks.value->size(), 3u) << i.name;
    EXPECT_DOUBLE_EQ(ticks.value->front().bid, i.price) << i.name;
    h.wait_idle();
  }
}

TEST_F(RealFeedDownload, AnInstrumentTheFeedLacksEndsWithoutATick) {
  const auto s = run("XRPUSD", utc(2024, 5, 28, 8), utc(2024, 5, 28, 17, 59, 59), "ticks", 3);
  EXPECT_EQ(s.status, "done");
  EXPECT_EQ(s.done_hours, 10u);
  EXPECT_EQ(s.ticks, 0u);
  EXPECT_EQ(s.cached_hours, 0u);
}

TEST_F(RealFeedDownload, TheNewestHoursAreStoredDoubtedAndFetchedByALaterRun) {
  std::atomic<int64_t> now{wednesday};
  h.setup.feed.now_unix = [&now] { return now.load(); };
  // To the end of tomorrow, as a page may ask: the job ends at 11:59:59, the last whole hour.
  const int64_t from = utc(2024, 5, 29), to = utc(2024, 5, 30, 23, 59, 59);
  const auto s = run("EURUSD", from, to, "ticks", 2);
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.total_hours, 12u);
  EXPECT_EQ(s.done_hours, 12u);
  for (int hour = 0; hour <= 10; ++hour)
    EXPECT_GT(file_size_or_zero(hour_file(cache, "EURUSD", from + hour * 3600)), 4u) << hour;
  // The feed has not published 11:00 yet: its empty answer is not the feed's word, and the hour is
  // doubted, named by the job.
  EXPECT_TRUE(doubted_file(hour_file(cache, "EURUSD", from + 11 * 3600), from + 12 * 3600));
  EXPECT_EQ(s.doubted, std::vector<int64_t>{from + 11 * 3600});
  h.wait_idle();

  // Two hours later the same range fetches 11:00 with its data, and 12:00, and leaves 13:00 doubted.
  now = wednesday + 2 * 3600;
  feed.behave_as_real_feed(RealFeed(now.load()));
  const auto before = feed.requests().size();
  const auto later = run("EURUSD", from, to);
  EXPECT_EQ(later.status, "done");
  EXPECT_EQ(later.total_hours, 14u);
  const auto log = feed.requests();
  EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(before), log.end()),
            (std::vector<std::string>{"/EURUSD/2024/04/29/11h_ticks.bi5", "/EURUSD/2024/04/29/12h_ticks.bi5",
                                      "/EURUSD/2024/04/29/13h_ticks.bi5"}));
  EXPECT_GT(file_size_or_zero(hour_file(cache, "EURUSD", from + 11 * 3600)), 4u);
  EXPECT_TRUE(doubted_file(hour_file(cache, "EURUSD", from + 13 * 3600), from + 14 * 3600));
  EXPECT_EQ(later.doubted, std::vector<int64_t>{from + 13 * 3600});
}

TEST_F(RealFeedDownload, ADayOfCandlesIsDoubtedUntilADayAfterItEnded) {
  const auto s = run("EURUSD", utc(2024, 5, 27), wednesday, "m1");
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.done_hours, 3u);
  EXPECT_GT(file_size_or_zero(m1_day_file_path(cache.path(), "EURUSD", 2024, 4, 27)), 4u);
  EXPECT_TRUE(doubted_file(m1_day_file_path(cache.path(), "EURUSD", 2024, 4, 28), utc(2024, 5, 29)));
  EXPECT_TRUE(doubted_file(m1_day_file_path(cache.path(), "EURUSD", 2024, 4, 29), utc(2024, 5, 30)));
  EXPECT_EQ(s.doubted, (std::vector<int64_t>{utc(2024, 5, 28), utc(2024, 5, 29)}));
}

TEST_F(RealFeedDownload, AnEmptyFileStoredBeforeItsHourWasPublishedIsFetchedAgain) {
  const int64_t early = utc(2024, 5, 27, 10), settled = utc(2024, 5, 27, 11);
  // Written ten minutes after its hour ended, when the feed had nothing yet for it.
  write_empty_file(hour_file(cache, "EURUSD", early), early + 3600 + 600);
  // Written two days after: the feed had nothing for this hour, and that stands.
  write_empty_file(hour_file(cache, "EURUSD", settled), settled + 2 * 86400);
  const auto s = run("EURUSD", early, settled);
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(feed.requests(), std::vector<std::string>{"/EURUSD/2024/04/27/10h_ticks.bi5"});
  EXPECT_GT(file_size_or_zero(hour_file(cache, "EURUSD", early)), 4u);
  EXPECT_EQ(file_size_or_zero(hour_file(cache, "EURUSD", settled)), 4u);
}

TEST_F(RealFeedDownload, AThrottlingFeedIsWaitedForAndPacedUntilEveryHourIsIn) {
  RealFeed real(wednesday);
  real.max_in_flight = 1;
  real.retry_after_seconds = 1;
  real.delay_ms = 40;
  feed.behave_as_real_feed(real);
  h.setup.feed.request_spacing = std::chrono::milliseconds(60);
  std::mutex lock;
  std::vector<long> pauses;
  h.use_real_time();
  h.setup.feed.pause = [&](std::chrono::milliseconds d) {
    {
      std::lock_guard hold(lock);
      pauses.push_back(d.count());
    }
    std::this_thread::sleep_for(d);
  };
  const auto s = run("EURUSD", utc(2024, 5, 28, 8), utc(2024, 5, 28, 19, 59, 59), "ticks", 4);
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.ticks, 12u * 3);
  EXPECT_EQ(s.failed_hours, 0u);
  EXPECT_GT(feed.requests().size(), 12u) << "the feed throttled some requests";
  // The workers waited in the pauses' 50 ms slices, for about the Retry-After in all.
  long waited = 0;
  for (long p : pauses) {
    EXPECT_LE(p, 50);
    waited += p;
  }
  EXPECT_GE(waited, 1000);
}

TEST(RefusingFeed, EndsTheJobAtOnceAndKeepsTheCache) {
  struct Case {
    const char* name;
    Reply refusal;
    std::string error;
  };
  const Case cases[] = {
      {"challenge", challenge_reply(),
       "the feed refused the download: a browser challenge (HTTP 202, x-amzn-waf-action: challenge)"},
      {"403", status_reply(403), "the feed refused the download: access denied (HTTP 403)"},
      {"captcha", captcha_reply(),
       "the feed refused the download: a browser challenge (HTTP 405, x-amzn-waf-action: captcha)"},
      {"throttled with a captcha",
       Reply{503, {}, Reply::Action::respond, 0, {{"x-amzn-waf-action", "captcha"}}},
       "the feed refused the download: a browser challenge (HTTP 503, x-amzn-waf-action: captcha)"},
      {"Cloudflare's bot challenge", cf_challenge_reply(),
       "the feed refused the download: a browser challenge (HTTP 429, cf-mitigated: challenge)"},
      {"a web page for the file", web_page_reply(),
       "the feed refused the download: a web page instead of the file (HTTP 200)"},
      {"a redirect to a challenge page", redirect_reply(),
       "the feed refused the download: a redirect instead of the file (HTTP 302)"},
  };
  for (const auto& c : cases) {
    FeedServer feed;
    // The feed serves the first hours of the day, then refuses.
    feed.fallback([&c](const std::string& path) {
      return path < "/EURUSD/2024/04/28/04" ? real_feed_reply(path, wednesday) : c.refusal;
    });
    TempFolder cache;
    SchedulerHarness h(feed.base_url());
    h.setup.feed.now_unix = [] { return wednesday; };
    // One hour the cache already holds, in the part the feed will refuse.
    const int64_t cached = utc(2024, 5, 28, 20);
    ASSERT_FALSE(write_tick_file(hour_file(cache, "EURUSD", cached), {Tick{1.08, 1.09, 5, 1, 1}}));
    const auto first = h.wait_finished(h.enqueue(
        h.request("EURUSD", utc(2024, 5, 28), utc(2024, 5, 28, 23, 59, 59), cache.path(), "ticks", 1)));
    EXPECT_EQ(first.status, "error") << c.name;
    EXPECT_EQ(first.error, c.error) << c.name;
    EXPECT_EQ(first.failed_hours, 1u) << c.name;
    EXPECT_EQ(first.done_hours, 5u) << c.name << ": four hours in, the fifth refused, no more asked";
    EXPECT_EQ(feed.requests().size(), 5u) << c.name;
    for (int hour = 0; hour < 4; ++hour)
      EXPECT_GT(file_size_or_zero(hour_file(cache, "EURUSD", utc(2024, 5, 28, hour))), 4u) << c.name;
    EXPECT_FALSE(std::filesystem::exists(hour_file(cache, "EURUSD", utc(2024, 5, 28, 4)))) << c.name;
    EXPECT_EQ(file_size_or_zero(hour_file(cache, "EURUSD", cached)), 4u + 28) << c.name;
    h.wait_idle();
  }
}

TEST_F(RealFeedDownload, ARefusalStopsEveryWorker) {
  RealFeed real(wednesday);
  real.challenge = true;
  feed.behave_as_real_feed(real);
  const auto s = run("EURUSD", utc(2024, 5, 20), utc(2024, 5, 27, 23, 59, 59), "ticks", 8);
  EXPECT_EQ(s.status, "error");
  EXPECT_EQ(s.error.rfind("the feed refused the download: a browser challenge", 0), 0u) << s.error;
  EXPECT_EQ(s.failed_hours, 1u);
  EXPECT_LE(feed.requests().size(), 8u) << "each worker asked once at most";
  EXPECT_LT(s.done_hours, s.total_hours);
}

TEST(RefusingFeed, ARunOfConnectionsHeldThenClosedEndsTheJobAtOnce) {
  for (uint32_t workers : {1u, 4u}) {
    DroppingListener drop(200);
    TempFolder cache;
    SchedulerHarness h(drop.base_url());
    h.setup.feed.now_unix = [] { return wednesday; };
    const int64_t cached = utc(2024, 5, 28, 20);
    ASSERT_FALSE(write_tick_file(hour_file(cache, "EURUSD", cached), {Tick{1.08, 1.09, 5, 1, 1}}));
    const auto s = h.wait_finished(h.enqueue(
        h.request("EURUSD", utc(2024, 5, 20), utc(2024, 5, 28, 23, 59, 59), cache.path(), "ticks", workers)));
    EXPECT_EQ(s.status, "error") << workers;
    EXPECT_EQ(s.error, "the feed refused the download: it closed the connections without answering")
        << workers;
    EXPECT_EQ(s.failed_hours, 1u) << workers;
    EXPECT_LT(s.done_hours, 10u) << workers << ": the job ended at once";
    // Workers racing past a pause that another one books may each open one connection more.
    EXPECT_LE(drop.connections(), 4u + (workers == 1 ? 1u : 2 * workers)) << workers;
    EXPECT_EQ(file_size_or_zero(hour_file(cache, "EURUSD", cached)), 4u + 28) << workers;
    h.wait_idle();
  }
}

TEST_F(RealFeedDownload, AnAnswerSlowerThanTheStallLimitIsAskedAgainAndTheJobGoesOn) {
  // One hour of the day answers after 1.3 s the first time, past the stall limit of a second.
  const std::string slow = "/EURUSD/2024/04/28/09h_ticks.bi5";
  Reply late = real_feed_reply(slow, wednesday);
  late.delay_ms = 1300;
  feed.script(slow, {late, real_feed_reply(slow, wednesday)});
  h.setup.feed.timeout = std::chrono::milliseconds(1000);
  const auto s = run("EURUSD", utc(2024, 5, 28), utc(2024, 5, 28, 23, 59, 59), "ticks", 4);
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.failed_hours, 0u);
  EXPECT_EQ(s.ticks, 24u * 3);
  EXPECT_EQ(feed.count(slow), 2u);
  EXPECT_EQ(feed.requests().size(), 25u);
}

TEST(RefusingFeed, AFeedThatHoldsEveryRequestStillEndsTheJobAsARefusal) {
  for (uint32_t workers : {1u, 4u}) {
    FeedServer feed;
    // The feed serves the first hours of the day, then holds every request.
    feed.fallback([](const std::string& path) {
      return path < "/EURUSD/2024/04/28/04" ? real_feed_reply(path, wednesday)
                                            : Reply{200, {}, Reply::Action::hang, 0, {}};
    });
    TempFolder cache;
    SchedulerHarness h(feed.base_url());
    h.setup.feed.timeout = std::chrono::milliseconds(1000);
    h.stretch_real_time(60);
    h.setup.feed.now_unix = [] { return wednesday; };
    const int64_t cached = utc(2024, 5, 28, 20);
    ASSERT_FALSE(write_tick_file(hour_file(cache, "EURUSD", cached), {Tick{1.08, 1.09, 5, 1, 1}}));
    const auto s = h.wait_finished(h.enqueue(
        h.request("EURUSD", utc(2024, 5, 28), utc(2024, 5, 28, 23, 59, 59), cache.path(), "ticks", workers)));
    EXPECT_EQ(s.status, "error") << workers;
    EXPECT_EQ(s.error, "the feed refused the download: it held the connection without answering") << workers;
    EXPECT_EQ(s.failed_hours, 1u) << workers;
    EXPECT_LT(s.done_hours, 4u + 2 * workers) << workers << ": the job ended once the holds spanned a while";
    if (workers == 1) {
      EXPECT_EQ(feed.count("/EURUSD/2024/04/28/04h_ticks.bi5"), 4u);
      EXPECT_EQ(feed.connections(), 1u + 3u)
          << "the first ask on the kept connection, each ask again on a new one";
    }
    EXPECT_EQ(file_size_or_zero(hour_file(cache, "EURUSD", cached)), 4u + 28) << workers;
    h.wait_idle();
  }
}

TEST(UnreachableFeed, AProxyThatRefusesTheTunnelEndsTheJobAtOnceWithOneLine) {
  for (int status : {407, 502}) {
    RawListener proxy([status](const std::string&) { return proxy_refusal(status); });
    HttpsProxyEnv env(proxy.address());
    TempFolder cache;
    SchedulerHarness h("https://datafeed.invalid/datafeed");
    h.setup.feed.now_unix = [] { return wednesday; };
    const auto s = h.wait_finished(h.enqueue(
        h.request("EURUSD", utc(2024, 5, 28), utc(2024, 5, 28, 23, 59, 59), cache.path(), "ticks", 4)));
    EXPECT_EQ(s.status, "error") << status;
    EXPECT_EQ(s.error, "the feed cannot be reached: the proxy " + proxy.address() +
                           " refused the tunnel (HTTP " + std::to_string(status) + ")");
    EXPECT_EQ(s.failed_hours, 1u) << status << ": one line for the job";
    EXPECT_LE(proxy.requests().size(), 4u) << status << ": each worker asked once at most";
    h.wait_idle();
  }
}

TEST_F(RealFeedDownload, ABodyThatIsNotTheFileIsAskedAgainOnceThenFailsItsHour) {
  // 03:00 comes cut inside its LZMA block the first time, 05:00 every time; 07:00 comes gzip
  // encoded, as a proxy may send it.
  const std::string cut_once = "/EURUSD/2024/04/28/03h_ticks.bi5",
                    cut_always = "/EURUSD/2024/04/28/05h_ticks.bi5",
                    gzipped = "/EURUSD/2024/04/28/07h_ticks.bi5";
  const auto cut = [](Reply r) {
    r.body.resize(r.body.size() - 6);
    return r;
  };
  feed.script(cut_once, {cut(real_feed_reply(cut_once, wednesday)), real_feed_reply(cut_once, wednesday)});
  feed.script(cut_always, {cut(real_feed_reply(cut_always, wednesday))});
  Reply encoded = real_feed_reply(gzipped, wednesday);
  encoded.body = gzip_packed(encoded.body);
  encoded.headers = {{"Content-Encoding", "gzip"}};
  feed.script(gzipped, {encoded});
  const auto s = run("EURUSD", utc(2024, 5, 28), utc(2024, 5, 28, 11, 59, 59), "ticks", 2);
  EXPECT_EQ(s.status, "error");
  EXPECT_EQ(s.error, "2024-05-28 5h: lzma: unexpected end of input");
  EXPECT_EQ(s.failed_hours, 1u);
  EXPECT_EQ(s.done_hours, 12u);
  EXPECT_EQ(s.ticks, 11u * 3);
  EXPECT_EQ(feed.count(cut_once), 2u);
  EXPECT_EQ(feed.count(cut_always), 2u);
  EXPECT_EQ(feed.count(gzipped), 1u);
  for (int hour : {3, 7})
    EXPECT_EQ(file_size_or_zero(hour_file(cache, "EURUSD", utc(2024, 5, 28, hour))), 4u + 3 * 28);
  EXPECT_FALSE(std::filesystem::exists(hour_file(cache, "EURUSD", utc(2024, 5, 28, 5))));
}

TEST_F(RealFeedDownload, ADayOfCandlesThatDoesNotUnpackIsAskedAgain) {
  const std::string day = "/EURUSD/2024/04/27/BID_candles_min_1.bi5";
  Reply whole = real_feed_reply(day, wednesday), cut = whole;
  cut.body.resize(cut.body.size() - 6);
  feed.script(day, {cut, whole});
  const auto s = run("EURUSD", utc(2024, 5, 27), utc(2024, 5, 27, 23, 59, 59), "m1");
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.ticks, 2u);
  EXPECT_EQ(feed.count(day), 2u);
}

TEST(UnreachableFeed, EndsTheJobAtOnceWithOneLineAndALaterStartGoesOn) {
  // A port nobody listens on refuses each connection; a full queue of connections times out.
  FullBacklogListener full;
  for (const std::string& dead : {closed_port_url(), full.base_url()}) {
    FeedServer feed;
    feed.behave_as_real_feed(RealFeed(wednesday));
    TempFolder cache;
    SchedulerHarness h(dead);
    h.setup.feed.connect_timeout = std::chrono::milliseconds(200);
    h.setup.feed.now_unix = [] { return wednesday; };
    const int64_t cached = utc(2024, 5, 28, 20);
    ASSERT_FALSE(write_tick_file(hour_file(cache, "EURUSD", cached), {Tick{1.08, 1.09, 5, 1, 1}}));
    const auto id = h.enqueue(
        h.request("EURUSD", utc(2024, 5, 28), utc(2024, 5, 28, 23, 59, 59), cache.path(), "ticks", 4));
    const auto s = h.wait_finished(id);
    EXPECT_EQ(s.status, "error") << dead;
    EXPECT_EQ(s.error.rfind("the feed cannot be reached: ", 0), 0u) << s.error;
    EXPECT_EQ(s.failed_hours, 1u) << dead << ": one line for the job";
    EXPECT_LT(s.done_hours, 8u) << dead << ": the job ended at once";
    EXPECT_EQ(file_size_or_zero(hour_file(cache, "EURUSD", cached)), 4u + 28) << dead;
    h.wait_idle();
    // Reachable again: the job goes on and asks only for what it lacks.
    h.setup.feed.base_url = feed.base_url();
    ASSERT_TRUE(h.resume(id, cache.path()));
    const auto again = h.wait_finished(id);
    EXPECT_EQ(again.status, "done") << again.error;
    EXPECT_EQ(again.done_hours, 24u);
    EXPECT_EQ(feed.requests().size(), 23u) << "the cached hour is not asked for";
    h.wait_idle();
  }
}

TEST(UnreachableFeed, WhileItTriesToConnectTheJobSaysWhatItWaitsFor) {
  FullBacklogListener full;
  TempFolder cache;
  SchedulerHarness h(full.base_url());
  h.use_real_time();
  // The run's clock runs on from now twenty times as fast as real time: the span of 30 s without a
  // connection ends the job within seconds.
  const auto start = std::chrono::steady_clock::now();
  h.setup.feed.steady_now = [start] { return start + (std::chrono::steady_clock::now() - start) * 20; };
  h.setup.feed.connect_timeout = std::chrono::milliseconds(300);
  h.setup.feed.now_unix = [] { return wednesday; };
  const auto id = h.enqueue(
      h.request("EURUSD", utc(2024, 5, 28), utc(2024, 5, 28, 23, 59, 59), cache.path(), "ticks", 2));
  const auto waiting = h.wait_for(id, [](const JobStatus& s) { return !s.waiting.empty(); });
  EXPECT_EQ(waiting.waiting.rfind("no connection to the feed yet, trying again: ", 0), 0u) << waiting.waiting;
  const auto ended = h.wait_finished(id);
  EXPECT_EQ(ended.error.rfind("the feed cannot be reached: ", 0), 0u) << ended.error;
  EXPECT_EQ(ended.waiting, "");
  h.wait_idle();
}

TEST_F(RealFeedDownload, ABlipOfResetsIsWaitedOutAndTheJobGoesOn) {
  // The first eight requests of the sixteen workers are reset together, however slowly the workers
  // start; the backoff's first step is waited out in real time, as the pauses of many workers would
  // add up on a clock that only they move.
  ResettingLink link(feed.port(), 8, ResettingLink::AllAtOnce{});
  SchedulerHarness through(link.base_url());
  through.use_real_time();
  std::atomic<int64_t> waited_ms{0};
  through.setup.feed.pause = [&waited_ms](std::chrono::milliseconds d) {
    waited_ms += d.count();
    std::this_thread::sleep_for(d);
  };
  through.setup.feed.now_unix = [] { return wednesday; };
  const auto s = through.wait_finished(through.enqueue(
      through.request("EURUSD", utc(2024, 5, 28), utc(2024, 5, 28, 23, 59, 59), cache.path(), "ticks", 16)));
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.ticks, 24u * 3);
  EXPECT_EQ(s.failed_hours, 0u);
  EXPECT_EQ(link.resets(), 8u) << "more than the old run of four closes";
  EXPECT_GE(waited_ms.load(), 2000) << "the run kept the backoff";
}

TEST_F(RealFeedDownload, ANetworkThatMixesItsFailuresStillBringsEveryHour) {
  // Busy spells with Retry-After in both forms, one answer in ten cut mid-body, and a blip of resets
  // in front: every hour comes in whole.
  RealFeed real(wednesday);
  real.busy = {{0, 300, true, true}, {600, 900, true, false}};
  real.cut_every = 10;
  feed.behave_as_real_feed(real);
  ResettingLink link(feed.port(), 1000, std::chrono::milliseconds(200));
  SchedulerHarness through(link.base_url());
  through.use_real_time();
  through.setup.feed.request_spacing = std::chrono::milliseconds(10);
  through.setup.feed.now_unix = [] { return wednesday; };
  const auto s = through.wait_finished(through.enqueue(
      through.request("EURUSD", utc(2024, 5, 27), utc(2024, 5, 28, 23, 59, 59), cache.path(), "ticks", 8)));
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.failed_hours, 0u);
  EXPECT_EQ(s.ticks, 48u * 3);
  for (int64_t t = utc(2024, 5, 27); t < utc(2024, 5, 29); t += 3600)
    EXPECT_EQ(file_size_or_zero(hour_file(cache, "EURUSD", t)), 4u + 3 * 28) << t;
}

TEST_F(RealFeedDownload, ARetryAfterDateHoldsEveryWorkerUntilThen) {
  // The first answers say busy until 30 s from the feed's clock, by a date.
  std::atomic<int> asked{0};
  feed.fallback([&asked](const std::string& path) {
    Reply busy = status_reply(429);
    busy.headers = {{"Retry-After", http_date(wednesday + 30)}};
    return asked++ < 4 ? busy : real_feed_reply(path, wednesday);
  });
  const auto s = run("EURUSD", utc(2024, 5, 28, 8), utc(2024, 5, 28, 11, 59, 59), "ticks", 4);
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.ticks, 4u * 3);
  // The clock of the run stands still but for the pauses: 30 s of them, not a backoff of 2 s.
  EXPECT_GE(h.paused_ms.load(), 30000);
}

TEST_F(RealFeedDownload, TodaysDayOfCandlesIsAskedAgainUntilTheDayHasClosed) {
  // The feed serves today's candles as far as they go; a later run, after the day, asks again.
  const int64_t today = utc(2024, 5, 29);
  std::atomic<int> served{0};
  feed.fallback([&served](const std::string&) {
    ++served;
    return body_reply(lzma_pack(candle_bytes({{0, 108000, 108000, 107990, 108010, 1.0f}})));
  });
  const auto first = run("EURUSD", today, wednesday, "m1");
  EXPECT_EQ(first.status, "done") << first.error;
  EXPECT_EQ(served, 1);
  const auto path = m1_day_file_path(cache.path(), "EURUSD", 2024, 4, 29);
  EXPECT_GT(file_size_or_zero(path), 4u);
  run("EURUSD", today, wednesday, "m1");
  EXPECT_EQ(served, 2) << "the day has not closed: asked again";
  // Once the file was written after the day closed it stands.
  const utimbuf later{static_cast<time_t>(today + 86400 + 60), static_cast<time_t>(today + 86400 + 60)};
  ASSERT_EQ(::utime(path.c_str(), &later), 0);
  run("EURUSD", today, wednesday, "m1");
  EXPECT_EQ(served, 2);
}

TEST_F(RealFeedDownload, AnEmptyAnswerForATradingSlotIsAskedAgainWithinTheJob) {
  struct Case {
    const char* name;
    std::string symbol;
    int64_t at;
    const char* kind;
    std::string path;
    bool crypto;
    uint64_t ticks;
  };
  const Case cases[] = {
      {"Tuesday hour", "EURUSD", utc(2024, 5, 28, 15), "ticks", "/EURUSD/2024/04/28/15h_ticks.bi5", false, 3},
      {"Sunday hour after the open", "EURUSD", utc(2024, 5, 26, 22), "ticks",
       "/EURUSD/2024/04/26/22h_ticks.bi5", false, 3},
      {"weekday M1 day", "EURUSD", utc(2024, 5, 27), "m1", "/EURUSD/2024/04/27/BID_candles_min_1.bi5", false,
       2},
      {"crypto Saturday hour", "BTCUSD", utc(2024, 5, 25, 12), "ticks", "/BTCUSD/2024/04/25/12h_ticks.bi5",
       true, 3},
  };
  for (const auto& c : cases) {
    FeedServer feed;
    RealFeed real(wednesday);
    real.empty_once = {c.path};
    feed.behave_as_real_feed(real);
    TempFolder cache;
    SchedulerHarness h(feed.base_url());
    h.setup.feed.now_unix = [] { return wednesday; };
    h.setup.feed.empty_retry_delay = std::chrono::milliseconds(2500);
    auto request = h.request(c.symbol, c.at, c.at, cache.path(), c.kind);
    request.week = c.crypto ? TradingWeek::every_day : TradingWeek::market;
    const auto s = h.wait_finished(h.enqueue(request));
    EXPECT_EQ(s.status, "done") << c.name << ": " << s.error;
    EXPECT_EQ(s.ticks, c.ticks) << c.name;
    EXPECT_EQ(feed.count(c.path), 2u) << c.name;
    EXPECT_GE(h.paused_ms.load(), 2500) << c.name << ": the second ask waited the delay";
    h.wait_idle();
  }
}

TEST_F(RealFeedDownload, AnEmptyAnswerOutsideTheWeekStandsAtOnce) {
  // A Saturday hour of EURUSD, and of BTCUSD when the job is not told it trades every day.
  for (const std::string symbol : {"EURUSD", "BTCUSD"}) {
    FeedServer feed;
    RealFeed real(wednesday);
    const std::string path = "/" + symbol + "/2024/04/25/12h_ticks.bi5";
    real.empty_once = {path};
    feed.behave_as_real_feed(real);
    TempFolder cache;
    SchedulerHarness h(feed.base_url());
    h.setup.feed.now_unix = [] { return wednesday; };
    const int64_t saturday = utc(2024, 5, 25, 12);
    const auto s = h.wait_finished(h.enqueue(h.request(symbol, saturday, saturday, cache.path())));
    EXPECT_EQ(s.status, "done") << symbol;
    EXPECT_EQ(feed.count(path), 1u) << symbol;
    const auto file = hour_file(cache, symbol, saturday);
    EXPECT_EQ(file_size_or_zero(file), 4u) << symbol;
    EXPECT_TRUE(empty_file_settled(file, saturday + 3600)) << symbol;
    h.wait_idle();
  }
}

TEST_F(RealFeedDownload, AStocksHoursOutsideItsSessionStandEmptyAtOnce) {
  // A Wednesday of AAPL: the feed has ticks from 13:30 to 20:00 UTC (New York on summer time); the
  // other hours are asked once each and kept empty, not doubted.
  const int64_t day = utc(2024, 5, 22);
  auto r = h.request("AAPLUSUSD", day, day + 86399, cache.path(), "ticks", 4);
  r.week = TradingWeek::us_stock;
  r.point = 1e3;
  const auto s = h.wait_finished(h.enqueue(r));
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.ticks, 7u * 3) << "the hours from 13:00 to 19:00";
  EXPECT_EQ(feed.requests().size(), 24u) << "no hour asked twice";
  for (int hour : {0, 8, 12, 20, 23}) {
    const auto file = hour_file(cache, "AAPLUSUSD", day + hour * 3600);
    EXPECT_EQ(file_size_or_zero(file), 4u) << hour;
    EXPECT_TRUE(empty_file_settled(file, day + hour * 3600 + 3600)) << hour;
  }
}

TEST_F(RealFeedDownload, ATradingHourThatStaysEmptyIsAskedOnceMoreBeforeItsJobEndsAndThenStands) {
  serve_holiday();
  const auto first = run("EURUSD", hour, hour);
  EXPECT_EQ(first.status, "done") << first.error;
  EXPECT_EQ(feed.count(path), 5u) << "asked, three times again, and once more after a pause of its own";
  EXPECT_GE(h.paused_ms.load(), 3 * 3000 + 10000);
  EXPECT_TRUE(first.doubted.empty()) << "the one more answer settled it";
  EXPECT_EQ(first.done_hours, 1u);
  const auto file = hour_file(cache, "EURUSD", hour);
  EXPECT_EQ(file_size_or_zero(file), 4u);
  EXPECT_FALSE(doubted_file(file, hour + 3600));
  const auto coverage = cache_coverage(cache.path(), "EURUSD", "ticks");
  ASSERT_TRUE(coverage) << coverage.error;
  EXPECT_EQ(coverage.value->hours_cached, 1u);
  EXPECT_EQ(coverage.value->hours_with_data, 0u);
  h.wait_idle();

  // The feed's word stands: no later run asks again.
  run("EURUSD", hour, hour);
  EXPECT_EQ(feed.count(path), 5u);
}

TEST_F(RealFeedDownload, AJobRefusedBeforeItsOneMoreAskLeavesTheHourMarked) {
  serve_holiday();
  feed.script("/EURUSD/2024/04/27/16h_ticks.bi5", {captcha_reply()});
  const auto first = run("EURUSD", hour, hour + 3600);
  EXPECT_EQ(first.status, "error");
  EXPECT_EQ(feed.count(path), 4u) << "asked, then three times again";
  EXPECT_EQ(first.doubted, std::vector<int64_t>{hour}) << "the job names its doubted hour";
  const auto file = hour_file(cache, "EURUSD", hour);
  // The mark: a file of no records that reads as a slot without data, and is doubted.
  EXPECT_EQ(file_size_or_zero(file), doubted_file_size);
  EXPECT_TRUE(doubted_file(file, hour + 3600));
  const auto ticks = read_tick_file(file);
  ASSERT_TRUE(ticks) << ticks.error;
  EXPECT_TRUE(ticks.value->empty());
  EXPECT_TRUE(cache_file_is_valid(file, false));
  h.wait_idle();

  // Resumed once the feed serves again, the job asks it once more; still empty, it stands, and the
  // job no longer names it.
  feed.script("/EURUSD/2024/04/27/16h_ticks.bi5",
              {real_feed_reply("/EURUSD/2024/04/27/16h_ticks.bi5", wednesday)});
  ASSERT_TRUE(h.resume(first.id, cache.path().string()));
  const auto resumed = h.wait_finished(first.id);
  EXPECT_EQ(resumed.status, "done") << resumed.error;
  EXPECT_TRUE(resumed.doubted.empty());
  EXPECT_EQ(feed.count(path), 5u);
  EXPECT_EQ(file_size_or_zero(file), 4u);
  EXPECT_FALSE(doubted_file(file, hour + 3600));
  h.wait_idle();
  run("EURUSD", hour, hour);
  EXPECT_EQ(feed.count(path), 5u);
}

// The slots a check of the cache finds doubted, by their starts, ascending.
std::vector<int64_t> doubted_in_cache(const TempFolder& cache) {
  const auto check = check_cache_dir(cache.path(), std::nullopt);
  EXPECT_TRUE(check) << check.error;
  std::vector<int64_t> starts;
  if (check)
    for (const DoubtedSlot& d : check.value->doubted) starts.push_back(d.start_unix);
  std::sort(starts.begin(), starts.end());
  return starts;
}

TEST(ResumedDoubts, AResumedJobNamesEveryDoubtedSlotOfItsRangeHoweverItEnds) {
  // Monday 27 May 2024 a holiday: 13:00 to 16:00 answer empty through every retry. The first run is
  // stopped while it waits to ask them once more; the resumed run ends as the case says.
  const int64_t from = utc(2024, 5, 27, 13), to = utc(2024, 5, 27, 16);
  const std::vector<int64_t> hours{from, from + 3600, from + 7200, to};
  enum class End { refused, failed, stopped };
  for (const End end : {End::refused, End::failed, End::stopped}) {
    SCOPED_TRACE(end == End::refused ? "refused" : end == End::failed ? "failed" : "stopped");
    FeedServer feed;
    RealFeed holiday(wednesday);
    holiday.holidays = {utc(2024, 5, 27)};
    feed.behave_as_real_feed(holiday);
    const Reply again = end == End::refused  ? captcha_reply()
                        : end == End::failed ? status_reply(500)
                                             : body_reply({});
    for (int64_t h : hours) {
      const auto s = hour_range(h, h)[0];
      char path[64];
      std::snprintf(path, sizeof path, "/EURUSD/%04d/%02d/%02d/%02dh_ticks.bi5", s.year, s.month, s.day,
                    s.hour);
      const auto empty = body_reply({});
      feed.script(path, {empty, empty, empty, empty, again});
    }
    TempFolder cache;
    SchedulerHarness h(feed.base_url());
    h.setup.feed.now_unix = [] { return wednesday; };
    // Longer than the retries of the hours after the first: each run waits before its one more asks.
    h.setup.feed.recheck_delay = std::chrono::milliseconds(60000);
    // The first run is stopped at its first pause once every hour stands doubted, and the resumed
    // one likewise when the case says so.
    std::atomic<int> stops{end == End::stopped ? 2 : 1};
    h.setup.feed.pause = [&](std::chrono::milliseconds d) {
      if (stops > 0 && doubted_file(hour_file(cache, "EURUSD", to), to + 3600) &&
          doubted_file(hour_file(cache, "EURUSD", from), from + 3600)) {
        --stops;
        h.queue.cancel_current.store(true);
      }
      h.paused_ms += d.count();
    };
    const auto first = h.wait_finished(h.enqueue(h.request("EURUSD", from, to, cache.path())));
    ASSERT_EQ(first.status, "stopped");
    EXPECT_EQ(first.doubted, hours);
    h.wait_idle();
    ASSERT_TRUE(h.resume(first.id, cache.path().string()));
    const auto resumed = h.wait_finished(first.id);
    EXPECT_EQ(resumed.status, end == End::stopped ? "stopped" : "error") << resumed.error;
    EXPECT_EQ(resumed.doubted, hours) << "the row names every doubted slot";
    EXPECT_EQ(doubted_in_cache(cache), hours);
    h.wait_idle();
  }
}

TEST_F(RealFeedDownload, AnEmptyAnswerNeverReplacesDataCachedWhileItsSlotWasUnderWay) {
  // An hour of 90 ticks and a day of 810 bars written while their slots ran, then answered empty:
  // asked again within the job, apart in time, and the data stays.
  const int64_t hour = utc(2024, 5, 27, 15), day = utc(2024, 5, 28);
  std::vector<Tick> ticks;
  for (uint32_t i = 0; i < 90; ++i) ticks.push_back({1.08, 1.0801, i * 1000, 1, 1});
  std::vector<M1Bar> bars;
  for (uint32_t i = 0; i < 810; ++i) bars.push_back({1.08, 1.09, 1.07, 1.08, i * 60000, 1});
  const auto hour_path_ = hour_file(cache, "EURUSD", hour);
  const auto day_path_ = m1_day_file_path(cache.path(), "EURUSD", 2024, 4, 28);
  ASSERT_FALSE(write_tick_file(hour_path_, ticks));
  ASSERT_FALSE(write_m1_day_file(day_path_, bars));
  // Dated at their slots' starts, as a download writing them before their slots closed dates them.
  for (const auto& [file, at] : {std::pair{hour_path_, hour}, std::pair{day_path_, day}}) {
    const utimbuf times{static_cast<time_t>(at), static_cast<time_t>(at)};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
  }
  const std::string day_address = "/EURUSD/2024/04/28/BID_candles_min_1.bi5";
  feed.script(path, {body_reply({})});
  feed.script(day_address, {status_reply(404)});
  for (const bool m1 : {false, true}) {
    SCOPED_TRACE(m1 ? "day of bars" : "hour of ticks");
    const auto before = h.paused_ms.load();
    const auto s = m1 ? run("EURUSD", day, day + 86399, "m1") : run("EURUSD", hour, hour);
    EXPECT_EQ(s.status, "done") << s.error;
    EXPECT_TRUE(s.doubted.empty()) << "the slot holds data";
    EXPECT_EQ(feed.count(m1 ? day_address : path), m1 ? 2u : 5u) << "asked again apart in time";
    EXPECT_GE(h.paused_ms.load() - before, 10000) << "the one more ask waited its pause";
    if (m1) {
      const auto read = read_m1_day_file(day_path_);
      ASSERT_TRUE(read) << read.error;
      EXPECT_EQ(read.value->size(), 810u);
    } else {
      const auto read = read_tick_file(hour_path_);
      ASSERT_TRUE(read) << read.error;
      EXPECT_EQ(read.value->size(), 90u);
    }
    h.wait_idle();
  }
  // The feed answering with data at last replaces it.
  feed.script(path, {real_feed_reply(path, wednesday)});
  run("EURUSD", hour, hour);
  EXPECT_EQ(file_size_or_zero(hour_path_), 4u + 3 * 28);
}

TEST_F(RealFeedDownload, ADoubtedHourStaysDoubtedInACopyOfTheCacheFolder) {
  serve_holiday();
  ASSERT_FALSE(write_doubted_empty_file(hour_file(cache, "EURUSD", hour)));
  // Copied as cp without -p does: new files, new times.
  TempFolder copy;
  std::filesystem::copy(cache.path(), copy.path(), std::filesystem::copy_options::recursive);
  const auto copied = hour_file(copy, "EURUSD", hour);
  EXPECT_TRUE(doubted_file(copied, hour + 3600));
  EXPECT_TRUE(cache_file_is_valid(copied, false));
  const auto s = h.wait_finished(h.enqueue(h.request("EURUSD", hour, hour, copy.path())));
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(feed.count(path), 1u) << "the copy's doubted hour is asked once more";
  EXPECT_FALSE(doubted_file(copied, hour + 3600));
}

TEST_F(RealFeedDownload, AnEmptyFileDoubtedByItsTimeIsStillAskedOnceMore) {
  // The older mark: an empty file dated at its slot's start.
  const int64_t hour = utc(2024, 5, 27, 15);
  write_empty_file(hour_file(cache, "EURUSD", hour), hour);
  run("EURUSD", hour, hour);
  EXPECT_EQ(feed.count("/EURUSD/2024/04/27/15h_ticks.bi5"), 1u);
  EXPECT_EQ(file_size_or_zero(hour_file(cache, "EURUSD", hour)), 4u + 3 * 28);
}

TEST_F(RealFeedDownload, DoubtedHoursAreAskedOnceMoreAfterTheRestOfTheJobAndKeepTheDataThen) {
  const int64_t monday = utc(2024, 5, 27), from = monday + 14 * 3600, to = monday + 16 * 3600;
  const std::vector<std::string> doubted{"/EURUSD/2024/04/27/14h_ticks.bi5",
                                         "/EURUSD/2024/04/27/15h_ticks.bi5",
                                         "/EURUSD/2024/04/27/16h_ticks.bi5"};
  for (const std::string& path : doubted) {
    const auto empty = body_reply({});
    feed.script(path, {empty, empty, empty, empty, real_feed_reply(path, wednesday)});
  }
  const auto s = run("EURUSD", monday + 12 * 3600, monday + 17 * 3600, "ticks", 2);
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.ticks, 6u * 3);
  EXPECT_EQ(s.done_hours, 6u);
  EXPECT_TRUE(s.doubted.empty());
  for (int64_t t = from; t <= to; t += 3600)
    EXPECT_EQ(file_size_or_zero(hour_file(cache, "EURUSD", t)), 4u + 3 * 28);
  // Every first ask of the job comes before the first of the one more asks.
  const auto log = feed.requests();
  ASSERT_EQ(log.size(), 3u + 3 * 5);
  for (std::size_t i = log.size() - 3; i < log.size(); ++i)
    EXPECT_NE(std::find(doubted.begin(), doubted.end(), log[i]), doubted.end()) << i;
}

TEST_F(RealFeedDownload, APauseTheFeedAsksForHoldsTheRequestsAlreadyBooked) {
  RealFeed real(wednesday);
  // The first requests throttled for a second, so the run is paced; then, while the workers'
  // starts are booked a tenth of a second apart, a pause of two seconds.
  real.busy = {{0, 300}, {1150, 3150}};
  feed.behave_as_real_feed(real);
  h.use_real_time();
  h.setup.feed.request_spacing = std::chrono::milliseconds(100);
  const auto s = run("EURUSD", utc(2024, 5, 28, 0), utc(2024, 5, 28, 23, 59, 59), "ticks", 8);
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.ticks, 24u * 3);
  const auto times = feed.request_times();
  const auto paused = std::find_if(times.begin(), times.end(), [](int t) { return t >= 1150; });
  ASSERT_NE(paused, times.end());
  // The answer to the request that met the pause comes at once; from then on none is sent until
  // the pause ends.
  const auto during =
      std::count_if(times.begin(), times.end(), [&](int t) { return t > *paused + 60 && t < 3100; });
  EXPECT_EQ(during, 0) << "first throttled at " << *paused << " ms";
}

TEST_F(RealFeedDownload, WhileThePauseHoldsTheJobSaysSoAndThenGoesOn) {
  RealFeed real(wednesday);
  real.busy = {{0, 2500}};
  feed.behave_as_real_feed(real);
  h.use_real_time();
  const auto id =
      h.enqueue(h.request("EURUSD", utc(2024, 5, 28, 8), utc(2024, 5, 28, 9, 59, 59), cache.path()));
  const auto waiting = h.wait_for(id, [](const JobStatus& j) { return !j.waiting.empty(); });
  EXPECT_EQ(waiting.status, "running");
  EXPECT_EQ(waiting.waiting.rfind("rate limited (503): waiting ", 0), 0u) << waiting.waiting;
  EXPECT_TRUE(waiting.waiting.ends_with(" s")) << waiting.waiting;
  // Once the pause is over the job keeps the feed's pace, and its line says so rather than nothing.
  const auto paced =
      h.wait_for(id, [](const JobStatus& j) { return j.waiting.rfind("rate limited (503): at", 0) == 0; });
  EXPECT_EQ(paced.waiting, "rate limited (503): at most one request every 1 s");
  const auto s = h.wait_finished(id);
  EXPECT_EQ(s.status, "done") << s.error;
  EXPECT_EQ(s.waiting, "");
}
