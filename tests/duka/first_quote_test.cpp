#include "duka/first_quote.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "bi5_fixtures.h"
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

const std::string metadata = "/EURUSD/metadata/HistoryStart.bi5";

void put_i64(std::vector<unsigned char>& out, int64_t value) {
  for (int i = 7; i >= 0; --i)
    out.push_back(static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * i)));
}

// The feed's history start file: the name, then (timeframe in minutes, start in ms) pairs.
std::vector<unsigned char> history_start(const std::string& name,
                                         const std::vector<std::pair<int64_t, int64_t>>& pairs) {
  std::vector<unsigned char> out{0, static_cast<unsigned char>(name.size())};
  for (char c : name) out.push_back(static_cast<unsigned char>(c));
  put_i64(out, static_cast<int64_t>(pairs.size()));
  for (const auto& [minutes, ms] : pairs) {
    put_i64(out, minutes);
    put_i64(out, ms);
  }
  return out;
}

constexpr int64_t none = INT64_MAX;

}  // namespace

TEST(FirstQuote, FirstYearWithABody) {
  FeedServer feed;
  feed.script(probe(2008), {body_reply({})});  // any body counts, also an empty one
  feed.script(probe(2009), {body_reply({1})});
  auto first = first_quote("EURUSD", settings_for(feed.base_url(), utc(2024, 6, 1)));
  ASSERT_TRUE(first) << first.error;
  EXPECT_EQ(*first.value, utc(2008, 1, 1));
  EXPECT_EQ(feed.requests(), (std::vector<std::string>{metadata, probe(2003), probe(2004), probe(2005),
                                                       probe(2006), probe(2007), probe(2008)}));
}

TEST(FirstQuote, NoneAfterOneProbePerYearAndFailedProbesCountAsNoData) {
  FeedServer feed;
  feed.script(probe(2010), {status_reply(500)});
  feed.script(probe(2011), {status_reply(429), status_reply(503), status_reply(404)});
  auto none = first_quote("EURUSD", settings_for(feed.base_url(), utc(2012, 12, 31, 23)));
  ASSERT_TRUE(none) << none.error;
  EXPECT_FALSE(*none.value);
  EXPECT_EQ(feed.requests().size(), 1u + 8 + 1 + 3);  // the metadata, 2003..2012 with three tries for 2011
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
  auto nothing = first_quote("EURUSD", settings_for(feed.base_url(), utc(2001, 5, 1)));
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing.value);
  EXPECT_EQ(feed.requests(), std::vector<std::string>{metadata});
}

TEST(FirstQuote, FailsWhenNoProbeReachedTheFeed) {
  DroppingListener drop;
  auto failed = first_quote("EURUSD", settings_for(drop.base_url(), utc(2004, 2, 1)));
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error.rfind("network: ", 0), 0u) << failed.error;
  EXPECT_EQ(drop.connections(), 12u);  // the metadata and two years, four attempts each
}

TEST(FirstQuote, RefusesABadSymbolAndABadAddress) {
  EXPECT_EQ(first_quote("EUR/USD", settings_for("https://feed.example/datafeed", utc(2024, 1, 1))).error,
            "invalid symbol: contains \"/\"");
  EXPECT_EQ(first_quote("EURUSD", settings_for("http://feed.example/datafeed", utc(2024, 1, 1))).error,
            "feed address must be https (plain http only to a loopback host): http://feed.example/datafeed");
}

TEST(FirstQuote, AStopEndsTheProbeAtOnce) {
  FeedServer feed;
  feed.fallback([](const std::string&) { return Reply{200, {}, Reply::Action::hang, 0, {}}; });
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
  EXPECT_EQ(feed.requests(), std::vector<std::string>{metadata});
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
  EXPECT_EQ(feed.requests(), std::vector<std::string>{metadata});
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_LE(paused[0], std::chrono::milliseconds(50));
}

TEST(FirstQuote, TheFeedsHistoryStartGivesTheFirstQuoteToTheMillisecond) {
  // DIESEL starts on 27 November: the probe of 1 November would give the next year.
  const int64_t ticks = utc(2011, 11, 27, 22) * 1000 + 500, m1 = utc(2011, 11, 28) * 1000;
  struct Case {
    const char* name;
    std::vector<unsigned char> body;
    int64_t expected;
  };
  const auto plain = history_start("DIESELCMDUSD", {{0, ticks}, {1, m1}, {60, m1}, {1440, none}});
  const Case cases[] = {
      {"plain", plain, ticks / 1000},
      {"LZMA-packed", lzma_pack(plain), ticks / 1000},
      {"ticks as -1", history_start("X", {{-1, ticks}}), ticks / 1000},
      {"M1 earlier than ticks", history_start("X", {{0, m1}, {1, ticks}}), ticks / 1000},
      {"no tick start: the M1 start", history_start("X", {{0, none}, {1, m1}}), m1 / 1000},
  };
  for (const auto& c : cases) {
    FeedServer feed;
    feed.script(metadata, {body_reply(c.body)});
    auto first = first_quote("EURUSD", settings_for(feed.base_url(), utc(2024, 6, 1)));
    ASSERT_TRUE(first) << c.name << ": " << first.error;
    EXPECT_EQ(*first.value, std::optional<int64_t>(c.expected)) << c.name;
    EXPECT_EQ(feed.requests(), std::vector<std::string>{metadata}) << c.name;
  }
}

TEST(FirstQuote, AHistoryStartThatDoesNotReadFallsBackToTheProbe) {
  const auto good = history_start("X", {{0, utc(2011, 11, 27) * 1000}});
  std::vector<unsigned char> short_pairs(good.begin(), good.end() - 3);
  std::vector<unsigned char> no_zero = good;
  no_zero[0] = 1;
  const std::vector<std::vector<unsigned char>> bodies = {{},
                                                          {1, 2, 3},
                                                          short_pairs,
                                                          no_zero,
                                                          history_start("X", {{0, none}, {1, none}}),
                                                          history_start("X", {})};
  for (std::size_t n = 0; n < bodies.size(); ++n) {
    FeedServer feed;
    feed.script(metadata, {body_reply(bodies[n])});
    feed.script(probe(2005), {body_reply({})});
    auto first = first_quote("EURUSD", settings_for(feed.base_url(), utc(2024, 6, 1)));
    ASSERT_TRUE(first) << n << ": " << first.error;
    EXPECT_EQ(*first.value, std::optional<int64_t>(utc(2005, 1, 1))) << n;
  }
}

TEST(FirstQuote, AFeedThatRefusesFailsAtOnceWithTheRefusal) {
  for (const Reply& refusal : {challenge_reply(), status_reply(403)}) {
    FeedServer feed;
    feed.fallback([refusal](const std::string&) { return refusal; });
    auto refused = first_quote("EURUSD", settings_for(feed.base_url(), utc(2024, 6, 1)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error.rfind("the feed refused the download: ", 0), 0u) << refused.error;
    EXPECT_EQ(feed.requests(), std::vector<std::string>{metadata});
  }
}

TEST(FirstQuote, TheLoopbackFeedGivesEachInstrumentsStart) {
  FeedServer feed;
  feed.behave_as_real_feed(RealFeed(utc(2024, 6, 1)));
  for (const auto& i : real_instruments()) {
    auto first = first_quote(i.name, settings_for(feed.base_url(), utc(2024, 6, 1)));
    ASSERT_TRUE(first) << i.name << ": " << first.error;
    EXPECT_EQ(*first.value, std::optional<int64_t>(i.start_unix)) << i.name;
  }
}
