#include "duka/first_quote.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "feed_server.h"
#include "utc_time.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;

namespace {

FeedSettings settings_for(const std::string& base, int64_t now) {
  FeedSettings s;
  s.base_url = base;
  s.timeout = std::chrono::milliseconds(1000);
  s.pause = [](std::chrono::milliseconds) {};
  s.now_unix = [now] { return now; };
  return s;
}

std::string probe(int year) { return "/EURUSD/" + std::to_string(year) + "/10/01/12h_ticks.bi5"; }

}  // namespace

TEST(FirstQuote, FirstYearWithABody) {
  FeedServer feed;
  feed.script(probe(2008), {body_reply({})});  // any body counts, also an empty one
  feed.script(probe(2009), {body_reply({1})});
  auto first = first_quote("EURUSD", settings_for(feed.base_url(), utc(2024, 6, 1)));
  ASSERT_TRUE(first) << first.error;
  EXPECT_EQ(*first.value, utc(2008, 1, 1));
  EXPECT_EQ(feed.requests(), (std::vector<std::string>{probe(2003), probe(2004), probe(2005), probe(2006),
                                                       probe(2007), probe(2008)}));
}

TEST(FirstQuote, NoneAfterOneProbePerYearAndFailedProbesCountAsNoData) {
  FeedServer feed;
  feed.script(probe(2010), {status_reply(500)});
  feed.script(probe(2011), {status_reply(429), status_reply(503), status_reply(404)});
  auto none = first_quote("EURUSD", settings_for(feed.base_url(), utc(2012, 12, 31, 23)));
  ASSERT_TRUE(none) << none.error;
  EXPECT_FALSE(*none.value);
  EXPECT_EQ(feed.requests().size(), 8u + 1 + 3);  // 2003..2012, with three tries for 2011
  EXPECT_EQ(feed.count(probe(2012)), 1u);
  EXPECT_EQ(feed.count(probe(2013)), 0u);
}

TEST(FirstQuote, AFeedThatKeepsRefusingFailsTheProbe) {
  for (int status : {429, 503}) {
    FeedServer feed;
    feed.script(probe(2005), {status_reply(status)});
    feed.script(probe(2006), {body_reply({})});
    auto refused = first_quote("EURUSD", settings_for(feed.base_url(), utc(2024, 6, 1)));
    EXPECT_FALSE(refused) << status;
    EXPECT_EQ(refused.error, "rate limited (" + std::to_string(status) + ") after 6 attempts");
    EXPECT_EQ(feed.count(probe(2006)), 0u) << "a later year is not taken for the first";
  }
}

TEST(FirstQuote, ACurrentYearBefore2003AnswersNull) {
  FeedServer feed;
  auto none = first_quote("EURUSD", settings_for(feed.base_url(), utc(2001, 5, 1)));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none.value);
  EXPECT_TRUE(feed.requests().empty());
}

TEST(FirstQuote, FailsWhenNoProbeReachedTheFeed) {
  DroppingListener drop;
  auto failed = first_quote("EURUSD", settings_for(drop.base_url(), utc(2004, 2, 1)));
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error.rfind("network: ", 0), 0u) << failed.error;
  EXPECT_EQ(drop.connections(), 8u);  // two years, four attempts each
}

TEST(FirstQuote, RefusesABadSymbolAndABadAddress) {
  EXPECT_EQ(first_quote("EUR/USD", settings_for("https://feed.example/datafeed", utc(2024, 1, 1))).error,
            "invalid symbol: contains \"/\"");
  EXPECT_EQ(first_quote("EURUSD", settings_for("http://feed.example/datafeed", utc(2024, 1, 1))).error,
            "feed address must be https (plain http only to a loopback host): http://feed.example/datafeed");
}

TEST(FirstQuote, AStopEndsTheProbeAtOnce) {
  FeedServer feed;
  feed.fallback([](const std::string&) { return Reply{200, {}, Reply::Action::hang, 0}; });
  FeedSettings settings = settings_for(feed.base_url(), utc(2024, 6, 1));
  settings.timeout = std::chrono::minutes(10);
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    while (feed.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.store(true);
  });
  auto stopped = first_quote("EURUSD", settings, [&] { return stop.load(); });
  stopper.join();
  EXPECT_FALSE(stopped);
  EXPECT_EQ(stopped.error, "cancelled");
  EXPECT_EQ(feed.requests(), std::vector<std::string>{probe(2003)});
}

TEST(FirstQuote, AStopEndsARetryPauseBetweenRequests) {
  FeedServer feed;
  feed.fallback([](const std::string&) { return status_reply(503); });
  FeedSettings settings = settings_for(feed.base_url(), utc(2024, 6, 1));
  std::atomic<bool> stop{false};
  std::vector<std::chrono::milliseconds> paused;
  // The stop comes while the first pause runs.
  settings.pause = [&](std::chrono::milliseconds d) {
    paused.push_back(d);
    stop.store(true);
  };
  auto stopped = first_quote("EURUSD", settings, [&] { return stop.load(); });
  EXPECT_FALSE(stopped);
  EXPECT_EQ(stopped.error, "cancelled");
  EXPECT_EQ(feed.requests(), std::vector<std::string>{probe(2003)});
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_LE(paused[0], std::chrono::milliseconds(50));
}
